#pragma once
// A feature the filter tests fill by hand: an id, a rank, label bytes and
// column values, each column a number or bytes with the result code the
// getters give. Main thread; made and freed by the test (class id 0).
#include <cstring>
#include <map>
#include <string>

#include "interfaces/layer/feature.h"
#include "quillmoor/base/node/object.manager.h"

namespace layertest {

class FakeFeature : public IFeature {
 public:
  explicit FakeFeature(uint32_t short_id = 0, uint32_t rank = 0) : IFeature(0), m_rank(rank) {
    std::memset(m_id.bytes, 0, sizeof m_id.bytes);
    std::memcpy(m_id.bytes, &short_id, sizeof short_id);
  }

  // The label as stored: the bytes given, exactly (add "\0" for the zero).
  void SetLabel(const std::string& bytes) { m_label_bytes = bytes; }
  void SetNumber(unsigned column, double value) { m_numbers[column] = value; }
  // `code` 0 the feature's own value, 1 the layer column's.
  void SetBytes(unsigned column, const std::string& bytes, int code = 0) { m_bytes[column] = {bytes, code}; }

  void inc_ref() override {}
  void dec_ref() override {}
  int GetColumnIndex(const char*) const override { return -1; }
  const QMID& GetUUID() const override { return m_id; }
  uint32_t GetRank() const override { return m_rank; }
  const core::static_buffer& GetLabel() const override {
    m_label.data = reinterpret_cast<unsigned char*>(const_cast<char*>(m_label_bytes.data()));
    m_label.length = static_cast<uint32_t>(m_label_bytes.size());
    if (m_label_bytes.empty()) m_label.data = nullptr;
    return m_label;
  }
  int GetNum(unsigned index, double& out) const override {
    auto it = m_numbers.find(index);
    out = it == m_numbers.end() ? __builtin_nan("") : it->second;
    return it == m_numbers.end() ? 3 : 0;
  }
  int GetBin(unsigned index, core::static_buffer& out) const override {
    out = core::static_buffer();
    auto it = m_bytes.find(index);
    if (it == m_bytes.end()) return 3;
    out.data = reinterpret_cast<unsigned char*>(const_cast<char*>(it->second.first.data()));
    out.length = static_cast<uint32_t>(it->second.first.size());
    return it->second.second;
  }
  int SetNum(unsigned, double) override { return 3; }
  int SetBin(unsigned, const core::static_buffer&) override { return 3; }
  VectorLayer::Layer* GetLayer() const override { return nullptr; }
  FeatureLabelSlot& GetFeatureLabel() override { return m_slot; }
  bool UpdateFeatureLabel() override { return false; }

  QMID m_id;
  uint32_t m_rank;
  std::string m_label_bytes;
  mutable core::static_buffer m_label;
  std::map<unsigned, double> m_numbers;
  std::map<unsigned, std::pair<std::string, int>> m_bytes;
  FeatureLabelSlot m_slot;
};

}  // namespace layertest
