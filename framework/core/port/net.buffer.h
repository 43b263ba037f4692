#pragma once
// The 64 KiB block one receive loop reads into: one per thread, so receive
// loops never allocate.
namespace port {

struct NetBuffer {
  static const unsigned kSize = 65536;
  NetBuffer() : data(Block()) {}
  unsigned char* data;

 private:
  static unsigned char* Block() {
    static thread_local unsigned char block[kSize];
    return block;
  }
};

}  // namespace port
