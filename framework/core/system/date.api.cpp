/*
 * Gives scripts the current date and a date-to-text conversion through a class that timer_api_init
 * registers. The getters start from the process clock and return decimal text through the
 * context's string result. A packed date from one of them can be handed back to convertTimeToText,
 * which unpacks and formats it.
 */
#include "framework/core/system/date.api.h"

#include <cstdlib>

#include "framework/core/api/context.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/system/date.h"
#include "framework/core/system/memory.h"

using core::Date;
using core::FormattedString;

unsigned qmDate::classTag = 0;

namespace {

qmClass* qmDate_alloc() { return mem::pool_new<qmDate>(); }

bool Packed(qmAPIContext* ctx, const Date& date) {
  return ctx->setStringResult(FormattedString::Build("%lld", static_cast<long long>(date.packed())).c_str());
}

}  // namespace

bool qmDate::getCurrentTime(qmAPIContext* ctx) { return Packed(ctx, Date::GetUniversalTime()); }

bool qmDate::getCurrentTimeFile(qmAPIContext* ctx) {
  // The trip through calendar fields loses nothing, since the clock reading was already cut to
  // whole seconds.
  long long seconds = static_cast<long long>(Date::ToFileTime(Date::GetUniversalTime()));
  return ctx->setStringResult(FormattedString::Build("%lld", seconds).c_str());
}

// The shift to local time happens before packing, and the packed value carries no mark of its
// zone.
bool qmDate::getCurrentTimeLocal(qmAPIContext* ctx) { return Packed(ctx, Date::ToLocal(Date::GetUniversalTime())); }

bool qmDate::getCurrentTimeUnix(qmAPIContext* ctx) {
  return ctx->setStringResult(FormattedString::Build("%g", Date::GetSecsSinceEpoch()).c_str());
}

bool qmDate::convertTimeToText(qmAPIContext* ctx, const char* packed) {
  // Null is read as "0", and strtoll also gives 0 for text that does not start with a number; both
  // become the all-zero date, equal to Date::invalid.
  long long value = std::strtoll(packed ? packed : "0", nullptr, 10);
  Date date = Date::FromPacked(static_cast<uint64_t>(value));
  return ctx->setStringResult(FormattedString::DateTime(date).c_str());
}

void qmDate::InitializeClass() {
  QM_METHOD(qmDate, getCurrentTime, qmReturnNone, nullptr, "");
  QM_METHOD(qmDate, getCurrentTimeFile, qmReturnNone, nullptr, "");
  QM_METHOD(qmDate, getCurrentTimeLocal, qmReturnNone, nullptr, "");
  QM_METHOD(qmDate, getCurrentTimeUnix, qmReturnNone, nullptr, "");
  QM_METHOD(qmDate, convertTimeToText, qmReturnNone, nullptr, "");
}

void timer_api_init() { qmRegisterClass<qmDate>("qmDate", &qmDate_alloc); }
