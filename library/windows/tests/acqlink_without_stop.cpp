// A driver library that lacks Stop, for the measurement library's binding check at load.
extern "C" {
__declspec(dllexport) void* Open(const char*) { return nullptr; }
__declspec(dllexport) int Close(void*) { return 0; }
__declspec(dllexport) int Start(void*, unsigned) { return 0; }
__declspec(dllexport) const void* Read(void*) { return nullptr; }
}
