// The program's set-up of the application's layers by class and method name
// through the C interface: the filters made by class name with the shell's
// settings, and the three layers with their data sets, rows, label filters,
// groups, limits and animators, or only those listed.
#include <gtest/gtest.h>

#include "framework/core/api/qmapi.h"
#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "framework/pinwheel/app.layers.h"
#include "framework/pinwheel/byname.h"
#include "quillmoor/layer/filters/filter.classes.h"
#include "quillmoor/layer/filters/label.animators.h"
#include "quillmoor/layer/filters/label.filter.image.h"
#include "quillmoor/layer/filters/label.filter.text.mobile.h"
#include "quillmoor/layer/filters/node.filters.h"
#include "quillmoor/layer/layer.capi.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/layer.mgr.h"

namespace {

using VectorLayer::Layer;
using VectorLayer::LayerMgr;

class ApplicationLayers : public ::testing::Test {
 protected:
  // Order matters here: the by-name calls need a context, and the filter classes must be
  // registered before qmGlobeSetUpLayers can make filters by class name. Both tests count layers
  // in the one LayerMgr, so each relies on finding it empty at its start.
  void SetUp() override {
    qmInit();
    qmByNameUse(qmCreateContext());
    VectorLayer::Initialize();
    VectorLayer::RegisterFilterClasses();
    global::layer_mgr = &LayerMgr::Get();  // a planet has started
  }
};

TEST_F(ApplicationLayers, TheShellsThreeLayersWithTheirFilters) {
  // A null list asks for all three layers, unlike the empty string in the next test, which asks
  // for none.
  ASSERT_EQ(qmGlobeSetUpLayers(nullptr), 1);
  LayerMgr& mgr = LayerMgr::Get();
  ASSERT_EQ(mgr.lines.enabled().size(), 1u);
  const Layer* borders = mgr.lines.enabled()[0];
  EXPECT_EQ(borders->url, "borders");
  EXPECT_FLOAT_EQ(borders->tessellation_factor, 0.5f);
  ASSERT_EQ(borders->node_filters[0].size(), 1u);
  // The filter was made from a class name, so the cast proves which class came out; the fatal
  // check after it keeps a wrong class from being dereferenced.
  auto* node = dynamic_cast<NodeFilter::Default*>(borders->node_filters[0][0]);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_style.rendering_mode, 2u);
  // The lowest byte is red: 0x99 is 153, 0xcc is 204, 0xff is 255, and the top 0xff is the alpha.
  EXPECT_EQ(node->m_style.foreground, 0xffffcc99u);  // light blue (153, 204, 255)
  EXPECT_EQ(node->m_style.depth_order, 0u);
  EXPECT_EQ(node->m_style.depth_test, 1u);
  EXPECT_EQ(node->m_style.depth_mask, 1u);
  EXPECT_EQ(node->m_style.label_count, 0u);
  EXPECT_TRUE(borders->label_filters.empty());

  ASSERT_EQ(mgr.points.enabled().size(), 2u);  // by group: ppl (0) before the places (2)
  const Layer* cities = mgr.points.enabled()[0];
  const Layer* places = mgr.points.enabled()[1];
  EXPECT_EQ(cities->url, "ppl");
  EXPECT_EQ(places->url, "layer_550.points");
  EXPECT_EQ(cities->group_id, 0u);
  EXPECT_EQ(places->group_id, 2u);
  EXPECT_EQ(mgr.LabelLimit(0), 4u);
  EXPECT_EQ(mgr.LabelLimit(2), 4u);
  ASSERT_EQ(cities->label_filters.size(), 1u);
  auto* green = dynamic_cast<LabelFilter::TextMobile*>(cities->label_filters[0]);
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(green->m_mode, 0u);
  EXPECT_EQ(green->m_rect.anchor, 7u);
  EXPECT_EQ(green->m_rect.width_mode, 2u);
  EXPECT_EQ(green->m_rect.width, 256u);
  EXPECT_EQ(green->m_rect.height, 32u);
  ASSERT_EQ(places->label_filters.size(), 2u);
  auto* icon = dynamic_cast<LabelFilter::Image*>(places->label_filters[0]);
  auto* white = dynamic_cast<LabelFilter::TextMobile*>(places->label_filters[1]);
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(icon->m_format, 2u);
  EXPECT_EQ(icon->m_column, 0u);
  EXPECT_EQ(icon->m_source, uint32_t(LabelFilter::Image::kColumn));
  // From -16 in x up to 16 in y, as a 32 by 32 square centred on the origin would reach.
  EXPECT_EQ(icon->m_rect.compute_rect(1, 1).min.x, -16.0f);
  EXPECT_EQ(icon->m_rect.compute_rect(1, 1).max.y, 16.0f);
  EXPECT_EQ(white->m_mode, 1u);
  ASSERT_EQ(cities->label_animators.size(), 1u);
  ASSERT_EQ(places->label_animators.size(), 1u);  // the text follows the icon's animation
  EXPECT_NE(dynamic_cast<const LabelAnimator::Fader*>(cities->label_animators[0]), nullptr);
  // Pointers are compared, not settings: both layers must share one Fader object.
  EXPECT_EQ(cities->label_animators[0], places->label_animators[0]);
}

TEST_F(ApplicationLayers, OnlyTheListedLayersOrNone) {
  LayerMgr& mgr = LayerMgr::Get();
  // Success means the list was accepted, not that a layer was made: each of these three calls
  // returns 1 and adds nothing, which the two checks below confirm for all of them together.
  ASSERT_EQ(qmGlobeSetUpLayers("none"), 1);
  ASSERT_EQ(qmGlobeSetUpLayers(""), 1);
  // Each entry is the beginning of a real name (borders, ppl, layer_550.points), so matching by
  // prefix would add layers here.
  ASSERT_EQ(qmGlobeSetUpLayers("bord,pp,layer_550"), 1);  // whole names only
  EXPECT_TRUE(mgr.lines.all().empty());
  EXPECT_TRUE(mgr.points.all().empty());
  ASSERT_EQ(qmGlobeSetUpLayers("layer_550.points,borders"), 1);
  ASSERT_EQ(mgr.lines.enabled().size(), 1u);
  ASSERT_EQ(mgr.points.enabled().size(), 1u);
  EXPECT_EQ(mgr.points.enabled()[0]->url, "layer_550.points");
  // A group without a set-up reads as 0, where the full set-up gives 4.
  EXPECT_EQ(mgr.LabelLimit(0), 0u);  // the cities' group was never set up
}

}  // namespace
