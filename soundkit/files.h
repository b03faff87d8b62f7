// The kit's files and memory: through the virtual PC's DOS (names match
// whatever their case) and its conventional-memory heap.
#pragma once

#include <cstdint>

namespace soundkit {

inline constexpr int kOpenRead = 1;

struct SoundFile {
  int dos_handle = -1;
};

int SoundFileOpen(const char* name, int mode, SoundFile** file);
// Exactly `count` bytes, or kUnexpectedEof.
int SoundFileRead(SoundFile* file, void* buffer, uint32_t count);
int SoundFileSize(SoundFile* file, uint32_t* size);
int SoundFileClose(SoundFile* file);
int SoundFileExists(const char* name, int* exists);

int SoundAlloc(uint32_t size, void** block);
int SoundFree(void* block);

}  // namespace soundkit
