// The machine's state between programs (VPC_STATE): what a PC keeps when
// one program ends and the next starts, so that two programs run on one PC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vpc {

class StateWriter {
 public:
  void U8(uint8_t v) { data_.push_back(v); }
  void U16(uint16_t v) { U8(v & 0xFF); U8(v >> 8); }
  void Bytes(const uint8_t* p, size_t n) { data_.insert(data_.end(), p, p + n); }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

class StateReader {
 public:
  explicit StateReader(std::vector<uint8_t> data) : data_(std::move(data)) {}
  bool U8(uint8_t* v);
  bool U16(uint16_t* v);
  bool Bytes(uint8_t* p, size_t n);
  bool AtEnd() const { return pos_ == data_.size(); }

 private:
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

// The file format: a magic line with a version, then the machine's bytes.
// Loading checks the magic and the length; a file that does not match is
// reported and the machine starts fresh.
bool WriteStateFile(const std::string& path, const StateWriter& state,
                    std::string* why);
bool ReadStateFile(const std::string& path, std::vector<uint8_t>* body,
                   std::string* why);

}  // namespace vpc
