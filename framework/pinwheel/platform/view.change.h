#pragma once
// The delegate's two faces towards the secondary views: view changes and the
// layer switches. View numbers: 0 globe, 1 settings, 2 about, 4 web view;
// "from" -1 stands for no particular view. Main thread only.
#include <string>

namespace platform {

enum View { kGlobeView = 0, kSettingsView = 1, kAboutView = 2, kWebView = 4, kAnyView = -1 };

class ViewChangeListener {
 public:
  virtual ~ViewChangeListener() = default;
  virtual void ChangeToView(int to, int from) = 0;
};

// Forwards to the engine's layer container; group 1 holds the three layers
// behind the settings' switches.
class LayerControl {
 public:
  virtual ~LayerControl() = default;
  virtual bool LayersEnabled(int group) = 0;
  virtual void EnableLayers(bool flag, int group) = 0;
  virtual bool LayerEnabled(int index, int group) = 0;
  virtual void EnableLayer(int index, bool flag, int group) = 0;
  virtual int NumLayers(int group) = 0;
  virtual std::string LayerName(int index, int group) = 0;
};

}  // namespace platform
