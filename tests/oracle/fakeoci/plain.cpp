// A shared library that exports nothing of OCI: its version can only come from
// its file name.
extern "C" int fakeoci_marker() {
  return 1;
}
