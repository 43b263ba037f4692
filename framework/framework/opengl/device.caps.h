#pragma once
// What the GL driver offers, from its strings: extensions by exact name, and
// the vendor rules that lower the profile or turn features off.
#include "framework/generic/containers.h"
#include "interfaces/framework/opengl.h"

namespace opengl {

class DeviceCaps : public IDeviceCaps {
 public:
  // Reads the driver's strings from the current GL context.
  void Init() override;
  // The same from given strings (null as GL gives for a missing string).
  void InitFrom(const char* vendor, const char* renderer, const char* version, const char* extensions);
  bool ExtensionSupported(const qm::string& name) const override;
  bool ExtensionSupported(const char* name) const override;

  qm::vector<qm::string> m_extensions;
  qm::string m_vendor, m_renderer, m_version;
};

// The pieces of an extension string: runs of blanks separate, nothing empty.
qm::vector<qm::string> SplitExtensions(const qm::string& text);

}  // namespace opengl
