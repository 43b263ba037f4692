#pragma once
// The vector layers the engine makes: a data set by name, its filters, and
// the switch the settings view shows. Main thread only. Each owns its layer
// object's proxy.
#include <memory>
#include <string>

#include "framework/pinwheel/shell/filter.proxies.h"

class QmLayer {
 public:
  virtual ~QmLayer() = default;
  bool GetEnabled() const { return m_enabled; }
  // Only the flag; the kinds below also tell the layer.
  virtual void SetEnabled(bool on) { m_enabled = on; }
  QmComplexObject* Object() { return m_object.get(); }

 protected:
  // "create", "setURL" with the data set, then switched off.
  QmLayer(QmApi* api, const char* className, const std::string& dataSet);
  bool Send(const char* method, const QmArgs& args) { return m_object && m_object->Send(method, args); }
  bool m_enabled = false;
  std::unique_ptr<QmComplexObject> m_object;
};

class QmPointLayer : public QmLayer {
 public:
  QmPointLayer(QmApi* api, const std::string& dataSet) : QmLayer(api, "qmPointLayer", dataSet) { SetEnabled(false); }
  // Sends "setEnabled" every time, also when the flag does not change.
  void SetEnabled(bool on) override {
    m_enabled = on;
    Send("setEnabled", {QmSimpleObject(on)});
  }
  void SetFilterLabel(unsigned index, QmFilter& f) {
    Send("setFilterLabel", {QmSimpleObject(index), QmSimpleObject(f.GetFilterObjectID())});
  }
  void SetFilterAnimator(unsigned index, QmFilter& f) {
    Send("setFilterAnimator", {QmSimpleObject(index), QmSimpleObject(f.GetFilterObjectID())});
  }
  void SetLabelLimit(unsigned group, unsigned limit) {
    Send("setLabelLimit", {QmSimpleObject(group), QmSimpleObject(limit)});
  }
  void SetGID(unsigned gid) { Send("setGID", {QmSimpleObject(gid)}); }
};

class QmLineLayer : public QmLayer {
 public:
  QmLineLayer(QmApi* api, const std::string& dataSet) : QmLayer(api, "qmLineLayer", dataSet) { SetEnabled(false); }
  void SetEnabled(bool on) override {
    m_enabled = on;
    Send("setEnabled", {QmSimpleObject(on)});
  }
  void SetTesselationFactor(double factor) { Send("setTesselationFactor", {QmSimpleObject(factor)}); }
  void SetFilterTile(unsigned row, unsigned column, QmFilter& f) {
    Send("setFilterTile", {QmSimpleObject(row), QmSimpleObject(column), QmSimpleObject(f.GetFilterObjectID())});
  }
};
