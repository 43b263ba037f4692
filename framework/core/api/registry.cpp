/*
 * Keeps two lists indexed by class id, one of class records and one of method tables, and calls
 * methods through them. Registration appends, so an entry's position is its id. send finds the
 * entry from the object's class id and the method id; the entry's Call then checks the type codes,
 * turns handles into objects and runs the stored caller. A base class must have its methods
 * registered before they are copied to a derived class, as later additions do not follow.
 */
#include "framework/core/api/registry.h"

#include <cstdio>

#include "framework/core/api/context.h"
#include "framework/core/debug/log.h"

unsigned systemSendCount = 0;

namespace {

qm::vector<qmClassInfo> g_registeredClasses;
qm::vector<qm::vector<qmMethodInfo>> g_registeredMethods;

qmMethodInfo Placeholder() {
  qmMethodInfo invalid;
  invalid.name = "invalid";
  return invalid;
}

char ReturnCode(unsigned returnType) {
  switch (returnType) {
    case qmReturnString: return '*';
    case qmReturnFloat: return 'f';
    case qmReturnInteger: return 'u';
    case qmReturnObject: return '@';
    default: return 0;
  }
}

}  // namespace

// The constructor limits count to 15, so the NUL fits the 16-byte array. A name list that ends
// early is logged and keeps the names read so far; the type codes are unaffected.
void qmMethodInfo::SetArgNames(unsigned count, const char* const* names) {
  argCount = count;
  types[count] = 0;
  if (!names) return;
  for (unsigned i = 0; i < count; ++i) {
    if (!names[i]) {
      debug::LogError("api", "Verbose argument list does not match method signature when registering method %s",
                      name.c_str());
      return;
    }
    argNames.push_back(names[i]);
  }
}

// An integer method taking an unsigned and an object, named a and b, gives "u:u@;a,b". Without a
// return value the text starts at the colon.
qm::string qmMethodInfo::Signature() const {
  qm::string text;
  if (char c = ReturnCode(returnType)) text += c;
  text += ':';
  text += types;
  if (!argNames.empty()) {
    text += ';';
    for (size_t i = 0; i < argNames.size(); ++i) {
      if (i) text += ',';
      text += argNames[i];
    }
  }
  return text;
}

// Slots are checked and converted one at a time, so when a later argument fails, earlier object
// slots already hold pointers and the block cannot be sent again as handles.
bool qmMethodInfo::Call(qmAPIContext* ctx, qmClass* object, const char* signature, qmArg* args) const {
  char work[128];
  std::snprintf(work, sizeof work, "%s", signature ? signature : "");

  size_t given = std::strlen(work);
  for (unsigned i = 0; i < argCount; ++i) {
    char wanted = types[i];
    char got = i < given ? work[i] : 0;
    // Objects arrive as unsigned handles. Marking the copy shows in a later message: types "@f"
    // with signature "uu" reports "@u".
    if (wanted == '@' && got == 'u') {
      work[i] = '@';
    } else if (wanted != got) {
      char message[256];
      std::snprintf(message, sizeof message, "Incompatible method signature: %s expects %s, got %s", name.c_str(),
                    types, work);
      return !ctx->setError(message);
    }
    if (wanted == '@') {
      unsigned h = args[i].u;
      if (h >= APIManager::handleTableSize()) {
        return !ctx->setError("Invalid qmHandle trying to convert function arguments. (Handle out of range)");
      }
      qmClass* resolved = h == 0 ? APIManager::nullObject() : APIManager::objectForHandle(h);
      if (!resolved) {
        return !ctx->setError("Invalid qmHandle trying to convert function arguments. (Object has been deleted)");
      }
      args[i].o = resolved;
    }
  }
  // The bool returned by the member function is dropped; the context's error flag alone decides
  // the result.
  caller(object, method, ctx, args);
  return ctx->hasError();
}

bool qmClass::send(qmAPIContext* ctx, unsigned methodId, const char* signature, qmArg* args) {
  ctx->beginSend();
  ++systemSendCount;
  unsigned id = classId();
  if (id >= g_registeredMethods.size()) return ctx->setError("Class has no registered methods");
  const qm::vector<qmMethodInfo>& table = g_registeredMethods[id];
  // Entry 0 is the placeholder, whose caller is null, so it must not be reached.
  if (methodId == 0 || methodId >= table.size()) return ctx->setError("Method id is not valid");
  return table[methodId].Call(ctx, this, signature, args);
}

unsigned APIManager::registerClass(const char* name, qmAllocFn alloc) {
  apiInit();
  // Read after apiInit, because built-in classes may take ids during that call.
  unsigned id = static_cast<unsigned>(g_registeredClasses.size());
  g_registeredClasses.push_back(qmClassInfo{alloc, name ? name : "", id});
  return id;
}

void APIManager::registerMethod(unsigned classId, const char*, const qmMethodInfo& info) {
  apiInit();
  // Registering for class 3 when one table exists makes four, leaving those of 1 and 2 empty.
  if (classId >= g_registeredMethods.size()) g_registeredMethods.resize(classId + 1);
  qm::vector<qmMethodInfo>& table = g_registeredMethods[classId];
  // Every table starts with the placeholder, also one made empty earlier as an
  // intermediate entry, so real method ids always start at 1.
  if (table.empty()) table.push_back(Placeholder());
  table.push_back(info);
  // Replaces the id copied from info, which for an inherited method is its number in the base
  // table.
  table.back().methodId = static_cast<unsigned>(table.size() - 1);
}

void APIManager::registerBaseMethods(unsigned derivedClassId, unsigned baseClassId) {
  apiInit();
  if (baseClassId >= g_registeredMethods.size()) return;
  qm::vector<qmMethodInfo> base = g_registeredMethods[baseClassId];  // copy: the list may grow
  for (const qmMethodInfo& m : base) {
    // registerMethod gives the derived table its own placeholder; copying this one too would shift
    // the ids. Base methods 1 to 3 stay 1 to 3 in a derived table that was empty.
    if (m.name == "invalid") continue;
    registerMethod(derivedClassId, m.name.c_str(), m);
  }
}

unsigned APIManager::classCount() { return static_cast<unsigned>(g_registeredClasses.size()); }

const qmClassInfo* APIManager::classInfo(unsigned classId) {
  return classId < g_registeredClasses.size() ? &g_registeredClasses[classId] : nullptr;
}

const qm::vector<qmMethodInfo>* APIManager::methodTable(unsigned classId) {
  return classId < g_registeredMethods.size() ? &g_registeredMethods[classId] : nullptr;
}

unsigned APIManager::methodTableCount() { return static_cast<unsigned>(g_registeredMethods.size()); }

qmClass* qmAPIinstantiateClass(unsigned classId) {
  if (classId >= g_registeredClasses.size() || !g_registeredClasses[classId].alloc) return nullptr;
  return g_registeredClasses[classId].alloc();
}

const char* const* qmARGS(const char* text) {
  static char buffer[1024];
  static const char* names[512];
  unsigned count = 0;
  size_t used = 0;
  const char* p = text ? text : "";
  auto separator = [](char c) { return c == ',' || c == ' '; };
  while (separator(*p)) ++p;
  while (*p) {
    const char* start = p;
    while (*p && !separator(*p)) ++p;
    size_t len = static_cast<size_t>(p - start);
    // The second test keeps an entry free for the closing null, which allows 511 names. On
    // overflow the list ends at the last name that fit.
    if (used + len + 1 > sizeof buffer || count + 1 >= sizeof names / sizeof names[0]) {
      debug::LogError("api", "Buffer overflow in qmARGS() while parsing \"%s\"!\n", text);
      break;
    }
    std::memcpy(buffer + used, start, len);
    buffer[used + len] = 0;
    names[count++] = buffer + used;
    used += len + 1;
    while (separator(*p)) ++p;
  }
  names[count] = nullptr;
  return names;
}
