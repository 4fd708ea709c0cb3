// A shared library that answers OCIClientVersion with the version in
// FAKEOCI_CLIENT_VERSION ("major.minor.update.patch.port"; unset means 19.3).
#include <cstdio>
#include <cstdlib>

extern "C" void OCIClientVersion(int* major, int* minor, int* update, int* patch, int* port) {
  int v[5] = {19, 3, 0, 0, 0};
  if (const char* text = std::getenv("FAKEOCI_CLIENT_VERSION"))
    std::sscanf(text, "%d.%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3], &v[4]);
  *major = v[0];
  *minor = v[1];
  *update = v[2];
  *patch = v[3];
  *port = v[4];
}
