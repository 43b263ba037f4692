/*
 * Creates the engine's layer object before naming its data set; a missing object makes both sends
 * do nothing.
 */
#include "framework/pinwheel/shell/layer.proxies.h"

QmLayer::QmLayer(QmApi* api, const char* className, const std::string& dataSet) : m_object(api->NewObject(className)) {
  Send("create", {});
  Send("setURL", {QmSimpleObject(dataSet)});
}
