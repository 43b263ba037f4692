// qmLocalServer: the imagery catalogue of the coverage map, its four active
// stacks, and the imagery seen in the last frame.
#include <cfloat>
#include <cmath>

#include "framework/core/api/registry.h"
#include "framework/core/debug/log.h"
#include "framework/core/string/string.util.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/localserver/api.access.h"
#include "quillmoor/localserver/localserver.api.h"

namespace {

// kDataDelim stands between the columns of one imagery set, kImageryDelim between two sets.
// Scripts ask for both through getBulkImageryDataDelimeters, so a change here reaches them without
// a change of their own.
const char kDataDelim[] = "\xB0";
const char kImageryDelim[] = "\xB2";

// Null when the class cannot be instantiated; callers test the result and leave the number out of
// their list.
qmNumber* NewNumber(double value) {
  qmNumber* n = static_cast<qmNumber*>(qmAPIinstantiateClass(qmNumber::classTag));
  if (n) n->value = value;
  return n;
}

qmArray* NewArray() { return static_cast<qmArray*>(qmAPIinstantiateClass(qmArray::classTag)); }

// An entry for map `index` of `map`, unless the index names no map: such an
// entry would be read past the map list when the stack is sorted.
bool AddEntry(base::ImgStack& stack, base::ImageMap& map, double index, const char* method) {
  // Both tests are negated so that NaN, which fails any comparison, is refused too. They come
  // before the cast below because converting an out-of-range double to uint32_t is undefined. With
  // 4 maps, 3 passes while 4 and -1 are skipped.
  if (!(index >= 0.0) || !(index < static_cast<double>(map.GetMapCount()))) {
    debug::LogWarning("localserver", "%s: imagery id %g is not one of the %u imagery sets; skipped.\n", method, index,
                      map.GetMapCount());
    return false;
  }
  // The rank goes in as 0; what SetActiveStack gets from the caller is the order of the entries.
  stack.push_back(base::ImgStackEntry{static_cast<uint32_t>(index), 0});
  return true;
}

// Any nonzero full picks the list of everything that could be visible. The chosen list holds stack
// ids, and MergeStacks folds their entries into merged.
void VisibleList(ILocalServer* s, unsigned full, base::ImgStack& merged) {
  qm::rawarray<unsigned>& ids = full ? s->FullStackList() : s->MinStackList();
  s->GetClientmap().MergeStacks(merged, ids.data(), ids.size());
}

}  // namespace

bool qmLocalServer::getImageryCount(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  return ctx->setIntegerResult(s->GetClientmap().GetMapCount());
}

// Names are appended in map order, so a name's position is the id that the other imagery methods
// take.
bool qmLocalServer::getAllImagery(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  base::ImageMap& map = s->GetClientmap();
  qmArray* list = NewArray();
  if (!list) return ctx->setError("Could not instantiate");
  for (unsigned i = 0; i < map.GetMapCount(); ++i) {
    qmString* name = static_cast<qmString*>(qmAPIinstantiateClass(qmString::classTag));
    if (!name) continue;
    name->text = map.GetMap(i).name;
    list->append(ctx, name);
  }
  return ctx->setObjectResult(list, true);
}

// Two lookups: active_stack is a slot, GetActiveStack turns it into a stack id, and GetStack turns
// that into entries. An entry for map 2 with rank 5 becomes the inner array [2, 5].
bool qmLocalServer::getActiveImagery(qmAPIContext* ctx, unsigned active_stack) {
  QM_NEED_SERVER(s);
  base::ImageMap& map = s->GetClientmap();
  const base::ImgStack stack = map.GetStack(map.GetActiveStack(active_stack));
  qmArray* list = NewArray();
  if (!list) return ctx->setError("Could not instantiate");
  for (const base::ImgStackEntry& e : stack) {
    qmArray* pair = NewArray();
    if (!pair) continue;
    if (qmNumber* id = NewNumber(e.map)) pair->append(ctx, id);
    if (qmNumber* rank = NewNumber(e.rank)) pair->append(ctx, rank);
    list->append(ctx, pair);
  }
  return ctx->setObjectResult(list, true);
}

// An item that is not a number ends the call before SetActiveStack, so the old stack stays in
// force, while a number outside the map range is only skipped. With 4 maps, [2.9, 9] activates map
// 2 alone. -0.5 truncates to negative zero, which passes as map 0.
bool qmLocalServer::setActiveImagery(qmAPIContext* ctx, unsigned active_stack, qmClass* imagery_list) {
  QM_NEED_SERVER(s);
  // The class id is compared first because the static_cast below does no check of its own.
  if (!imagery_list || imagery_list->classId() != qmArray::classTag) return ctx->setError("Parameter is not a qmArray!");
  base::ImageMap& map = s->GetClientmap();
  base::ImgStack entries;
  for (qmClass* item : static_cast<qmArray*>(imagery_list)->items) {
    if (!item || item->classId() != qmNumber::classTag) return ctx->setError("Parameter is not a qmNumber!");
    // Truncation toward zero, as the scripts expect: 2.9 is map 2.
    AddEntry(entries, map, std::trunc(static_cast<qmNumber*>(item)->value), "setActiveImagery");
  }
  map.SetActiveStack(active_stack, entries);
  return true;
}

// The text form of setActiveImagery, with null read as an empty string. With 4 maps, "2,0,9"
// activates 2 and then 0, and the 9 is logged and dropped.
bool qmLocalServer::setActiveImageryString(qmAPIContext* ctx, unsigned active_stack, const char* imagery_list_str) {
  QM_NEED_SERVER(s);
  base::ImageMap& map = s->GetClientmap();
  qm::vector<qm::string> pieces;
  core::StringUtil::Split(pieces, imagery_list_str ? imagery_list_str : "", ',');
  base::ImgStack entries;
  for (const qm::string& piece : pieces) {
    AddEntry(entries, map, core::StringUtil::ToInt(piece), "setActiveImageryString");
  }
  map.SetActiveStack(active_stack, entries);
  return true;
}

bool qmLocalServer::getVisibleImagery(qmAPIContext* ctx, unsigned full) {
  QM_NEED_SERVER(s);
  base::ImgStack merged;
  VisibleList(s, full, merged);
  return ctx->setStringResult(s->GetClientmap().GetStackString(merged).c_str());
}

// Same merged stack as getVisibleImagery, but written as map ids: entries for maps 3 and 1 give
// "3,1".
bool qmLocalServer::getVisibleImageryIds(qmAPIContext* ctx, unsigned full) {
  QM_NEED_SERVER(s);
  base::ImgStack merged;
  VisibleList(s, full, merged);
  qm::vector<qm::string> ids;
  for (const base::ImgStackEntry& e : merged) ids.push_back(core::StringUtil::FromInt(static_cast<int>(e.map)));
  return ctx->setStringResult(core::StringUtil::Merge(ids, ",").c_str());
}

// resolution becomes the low end of the stack's range and DBL_MAX leaves the other end open, so
// only imagery below that number is shut out.
bool qmLocalServer::setHighestResVisible(qmAPIContext* ctx, unsigned active_stack, double resolution) {
  QM_NEED_SERVER(s);
  s->GetClientmap().SetStackRange(active_stack, resolution, DBL_MAX);
  return true;
}

// The range is open at its upper end as in setHighestResVisible, but it applies by depth.
bool qmLocalServer::setImageryFallback(qmAPIContext* ctx, unsigned active_stack, unsigned depth, double resolution) {
  QM_NEED_SERVER(s);
  s->GetClientmap().SetStackFallback(active_stack, depth, resolution, DBL_MAX);
  return true;
}

bool qmLocalServer::getImageryData(qmAPIContext* ctx, unsigned imagery_id, const char* column_name) {
  QM_NEED_SERVER(s);
  return ctx->setStringResult(s->GetClientmap().GetMapData(imagery_id, column_name ? column_name : "").c_str());
}

bool qmLocalServer::getImageryColumns(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  qm::vector<qm::string> columns;
  s->GetClientmap().GetColumns(columns);
  return ctx->setStringResult(core::StringUtil::Merge(columns, ",").c_str());
}

// Separators stand only between values, never at the end. Two sets with columns A and B come out
// as A0, kDataDelim, B0, kImageryDelim, A1, kDataDelim, B1. With no sets the text is empty.
bool qmLocalServer::getBulkImageryData(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  base::ImageMap& map = s->GetClientmap();
  qm::vector<qm::string> columns;
  map.GetColumns(columns);
  // Read once, so the loop and the test for the last set work with the same count.
  const unsigned n = map.GetMapCount();
  qm::string text;
  for (unsigned i = 0; i < n; ++i) {
    for (size_t j = 0; j < columns.size(); ++j) {
      text += map.GetMapData(i, columns[j]);
      if (j + 1 < columns.size()) text += kDataDelim;
    }
    if (i + 1 < n) text += kImageryDelim;
  }
  return ctx->setStringDataResult(text.data(), static_cast<unsigned>(text.size()));
}

// Needs no server, as both delimiters are constants. The result is three bytes: the column
// delimiter, a comma, the set delimiter.
bool qmLocalServer::getBulkImageryDataDelimeters(qmAPIContext* ctx) {
  qm::string text = qm::string(kDataDelim) + "," + kImageryDelim;
  return ctx->setStringDataResult(text.data(), static_cast<unsigned>(text.size()));
}

// Returned as decimal text, so a 64-bit value reaches the script whole whatever the width of its
// integers.
bool qmLocalServer::getImageryTimestamp(qmAPIContext* ctx) {
  QM_NEED_SERVER(s);
  int64_t newest = static_cast<int64_t>(s->GetClientmap().GetNewestTimestamp());
  return ctx->setStringResult(core::StringUtil::FromInt64(newest).c_str());
}

// Parses the text into a stack id and lists the map ids of that stack. Ranks are left out, unlike
// in getActiveImagery, so the result is a flat list.
bool qmLocalServer::getStack(qmAPIContext* ctx, const char* stack_str) {
  QM_NEED_SERVER(s);
  base::ImageMap& map = s->GetClientmap();
  const base::ImgStack stack = map.GetStack(map.GetStringStack(stack_str ? stack_str : ""));
  qmArray* list = NewArray();
  if (!list) return ctx->setError("Could not instantiate");
  for (const base::ImgStackEntry& e : stack) {
    if (qmNumber* id = NewNumber(e.map)) list->append(ctx, id);
  }
  return ctx->setObjectResult(list, true);
}
