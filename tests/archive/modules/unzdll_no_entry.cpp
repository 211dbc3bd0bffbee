// A shared module that is not an extraction library: it loads, but has neither entry point.
extern "C" __attribute__((visibility("default"))) int SomethingElse(void) {
  return 1;
}
