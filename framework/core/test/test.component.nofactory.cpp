// A loadable library that lacks the component entry point.
extern "C" __attribute__((visibility("default"))) int NotTheFactory() { return 1; }
