#include "soundkit/files.h"

#include <list>

#include "rtl/runtime.h"
#include "soundkit/errors.h"
#include "vpc/dos.h"

namespace soundkit {
namespace {

// DOS error numbers as the kit reports them.
int FromDos(int dos_error) {
  switch (dos_error) {
    case 0: return kOk;
    case 2: case 3: return kFileNotFound;
    case 4: return kTooManyFiles;
    case 5: return kAccessDenied;
    case 6: return kInvalidFileHandle;
    default: return kUnableToOpen;
  }
}

// A handle left open by a program that ended on a read error stays here, not
// lost; DOS closes the file itself when the program ends.
std::list<SoundFile> g_open_files;

}  // namespace

int SoundFileOpen(const char* name, int mode, SoundFile** file) {
  if (mode != kOpenRead || name == nullptr) return kInvalidArguments;
  int handle = -1;
  if (const int error = vpc::dos::Open(name, &handle)) return FromDos(error);
  *file = &g_open_files.emplace_back(SoundFile{handle});
  return kOk;
}

int SoundFileRead(SoundFile* file, void* buffer, uint32_t count) {
  if (!file) return kInvalidFileHandle;
  uint32_t done = 0;
  if (vpc::dos::Read(file->dos_handle, buffer, count, &done) != 0) return kUnableToRead;
  return done == count ? kOk : kUnexpectedEof;
}

int SoundFileSize(SoundFile* file, uint32_t* size) {
  if (!file) return kInvalidFileHandle;
  return vpc::dos::FileSize(file->dos_handle, size) == 0 ? kOk : kUnableToRead;
}

int SoundFileClose(SoundFile* file) {
  if (!file) return kInvalidFileHandle;
  const int error = vpc::dos::Close(file->dos_handle);
  g_open_files.remove_if([file](const SoundFile& f) { return &f == file; });
  return error == 0 ? kOk : kInvalidFileHandle;
}

// A file exists for the kit when it can be opened for reading: one that is
// there but cannot be read is as good as missing.
int SoundFileExists(const char* name, int* exists) {
  int handle = -1;
  *exists = 0;
  if (vpc::dos::Open(name, &handle) != 0) return kOk;
  vpc::dos::Close(handle);
  *exists = 1;
  return kOk;
}

int SoundAlloc(uint32_t size, void** block) {
  uint8_t* p = rtl::TryGetMem(size);
  if (!p) return kOutOfMemory;
  *block = p;
  return kOk;
}

int SoundFree(void* block) {
  rtl::FreeMem(static_cast<uint8_t*>(block));
  return kOk;
}

}  // namespace soundkit
