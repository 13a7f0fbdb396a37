// A libSheetor.so of the wrong kind: it loads but has none of the exports.
extern "C" __attribute__((visibility("default"))) int SheetorVersion() { return 0; }
