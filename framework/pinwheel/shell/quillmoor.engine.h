#pragma once
// The globe's engine: starts the globe components, makes the root widget's
// controller, the camera and the client's objects, and once the tile server
// has its coverage map, the imagery stacks (and the layers' set-up). Main
// thread only; the event callbacks run on the publisher's thread, which is
// the main thread for touches and for the coverage map (the server's
// per-frame update). Owns every proxy it makes.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/pinwheel/shell/engine.h"
#include "framework/pinwheel/shell/globe.controller.h"
#include "framework/pinwheel/shell/layer.proxies.h"
#include "framework/pinwheel/shell/qm.avatar.h"
#include "framework/pinwheel/shell/stack.manager.h"

// The layer switches the settings view shows. Group 0 holds none; group 1
// the globe's own layers.
class QmLayerContainer {
 public:
  virtual ~QmLayerContainer() = default;
  virtual bool LayersEnabled(int group) = 0;
  virtual void EnableLayers(int group, bool on) = 0;
  virtual bool LayerEnabled(int group, int index) = 0;
  virtual void EnableLayer(int group, int index, bool on) = 0;
  virtual void GetLayerName(int group, int index, std::string& name) = 0;
  virtual int GetNumLayers(int group) = 0;
};

class QuillmoorEngine : public QmEngine, public QmLayerContainer {
 public:
  // Also starts the globe's components and reads the configuration.
  QuillmoorEngine();
  ~QuillmoorEngine() override;

  void Init() override;
  void LoadWidgetController() override;
  void InitRootWidget() override;
  void InitAvatar() override;
  // Once: the render mode, the stacks, and the filters and layers. A later
  // coverage map (a server restart) only activates the stacks again.
  void OnClientmapLoad();
  QuillmoorWidget* GetWidget() { return m_widget.get(); }
  QmAvatar* GetAvatar() { return m_avatar.get(); }
  QmComplexObject* Planet() { return m_planet.get(); }
  QmStackManager* StackManager() { return m_stack_manager.get(); }
  // The filters in the order made: image, icon, mobile animator, fader,
  // node filter, text mode 0, text mode 1.
  QmFilter* Filter(size_t i) { return i < m_filters.size() ? m_filters[i].get() : nullptr; }
  QmLayer* Layer(int group, size_t i) { return i < m_layers[group].size() ? m_layers[group][i].get() : nullptr; }
  bool ClientLoaded() const { return m_client_loaded; }
  // How often the coverage map was published to the engine.
  unsigned ClientmapLoads() const { return m_clientmap_loads; }

  bool LayersEnabled(int group) override;
  void EnableLayers(int group, bool on) override;
  bool LayerEnabled(int group, int index) override;
  void EnableLayer(int group, int index, bool on) override;
  void GetLayerName(int group, int index, std::string& name) override;
  int GetNumLayers(int group) override;

  // A payload's number under `key`, truncated; 0 with one warning per event
  // when the key is missing or holds no number.
  int GetIntFromDict(QmComplexObject& dictionary, const char* key, const char* event);

  static bool ClientmapCallback(unsigned context, unsigned user, unsigned payload);
  static bool TouchesBeganCallback(unsigned context, unsigned user, unsigned payload);
  static bool TouchesMovedCallback(unsigned context, unsigned user, unsigned payload);
  static bool TouchesEndedCallback(unsigned context, unsigned user, unsigned payload);
  static bool DoubleTapCallback(unsigned context, unsigned user, unsigned payload);
  static bool TapAndHoldCallback(unsigned context, unsigned user, unsigned payload);
  static bool TwoFingerTapCallback(unsigned context, unsigned user, unsigned payload);

 private:
  void Subscribe(const char* event, bool (*callback)(unsigned, unsigned, unsigned));
  _tag_QmMouseData ReadTouch(unsigned payload, const char* event, int& count, bool pressed);
  // The seven filters and the three layers, each layer switched on.
  void SetUpLayers();

  std::unique_ptr<QmComplexObject> m_local_server, m_client, m_planet, m_view;
  std::unique_ptr<QuillmoorWidget> m_widget;
  std::unique_ptr<QmAvatar> m_avatar;
  std::unique_ptr<QmStackManager> m_stack_manager;
  bool m_group_enabled[2] = {true, true};
  std::vector<std::unique_ptr<QmFilter>> m_filters;
  std::vector<std::unique_ptr<QmLayer>> m_layers[2];
  std::vector<std::string> m_layer_names;
  bool m_layers_made = false;
  bool m_client_loaded = false;
  unsigned m_clientmap_loads = 0;
  std::set<std::string> m_warned_events;
  std::vector<unsigned> m_tokens;  // the subscriptions' words, dropped with the engine
};
