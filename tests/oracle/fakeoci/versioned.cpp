// A shared library that answers OCIClientVersion with the version in
// FAKEOCI_CLIENT_VERSION ("major.minor.update.patch.port"; unset means 19.3), and
// exports one entry point of several binding groups so that tests can see which
// groups a version binds. The entry points only report that they were reached.
#include <cstdio>
#include <cstdlib>

extern "C" {

void OCIClientVersion(int* major, int* minor, int* update, int* patch, int* port) {
  int v[5] = {19, 3, 0, 0, 0};
  if (const char* text = std::getenv("FAKEOCI_CLIENT_VERSION"))
    std::sscanf(text, "%d.%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3], &v[4]);
  *major = v[0];
  *minor = v[1];
  *update = v[2];
  *patch = v[3];
  *port = v[4];
}

// 7.3 call style
int opinit(unsigned) {
  return 0;
}
// OCI 8 core
int OCIBreak(void*, void*) {
  return 0;
}
// objects and collections
int OCICollTrim(void*, void*, int, void*) {
  return 0;
}
// 8.1 additions
int OCIDirPathAbort(void*, void*) {
  return 0;
}
// 9 additions
int OCIRowidToChar(void*, unsigned char*, unsigned short*, void*) {
  return 0;
}
}
