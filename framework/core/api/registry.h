#pragma once
// The class and method registry: classes get consecutive ids, their methods
// consecutive ids from 1 (0 is the placeholder "invalid"), and a method is
// called by id with a type-code string and a block of 8-byte argument slots.
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "framework/core/api/qmclass.h"

struct qmClassInfo {
  qmAllocFn alloc;
  qm::string name;
  unsigned classId;
};

// Any member function, stored type-erased; the caller casts it back.
typedef bool (qmClass::*qmAnyMethod)();
typedef bool (*qmMethodCallerFn)(qmClass* object, qmAnyMethod method, qmAPIContext* ctx, qmArg* args);

enum qmReturnType { qmReturnNone = 0, qmReturnString = 1, qmReturnFloat = 2, qmReturnInteger = 3, qmReturnObject = 4 };

namespace qmdetail {

template <typename T, typename = void>
struct TypeCode;
template <>
struct TypeCode<unsigned> {
  static constexpr char code = 'u';
};
template <>
struct TypeCode<double> {
  static constexpr char code = 'f';
};
template <>
struct TypeCode<float> {
  static constexpr char code = 'f';
};
template <>
struct TypeCode<const char*> {
  static constexpr char code = '*';
};
template <>
struct TypeCode<char*> {
  static constexpr char code = '*';
};
template <typename T>
struct TypeCode<T*, std::enable_if_t<std::is_base_of_v<qmClass, T>>> {
  static constexpr char code = '@';
};

template <typename T>
T Read(const qmArg& a) {
  if constexpr (std::is_same_v<T, unsigned>) {
    return a.u;
  } else if constexpr (std::is_same_v<T, double>) {
    return a.f;
  } else if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(a.f);
  } else if constexpr (std::is_same_v<T, char*>) {
    return const_cast<char*>(a.s);
  } else if constexpr (std::is_same_v<T, const char*>) {
    return a.s;
  } else {
    return static_cast<T>(a.o);
  }
}

// Member pointers of single-inheritance classes share one representation
// (two words on the Itanium ABI); they are stored as bytes and cast back.
template <typename M>
qmAnyMethod ToAny(M m) {
  static_assert(sizeof(M) == sizeof(qmAnyMethod), "member pointer layout");
  qmAnyMethod any;
  std::memcpy(&any, &m, sizeof any);
  return any;
}
template <typename M>
M FromAny(qmAnyMethod any) {
  M m;
  std::memcpy(&m, &any, sizeof m);
  return m;
}

template <typename X, typename... A, size_t... I>
bool Invoke(X* object, bool (X::*method)(qmAPIContext*, A...), qmAPIContext* ctx, qmArg* args,
            std::index_sequence<I...>) {
  (void)args;
  return (object->*method)(ctx, Read<A>(args[I])...);
}

}  // namespace qmdetail

// Reads slot i for parameter i and calls the member function.
template <typename X, typename... A>
bool MethodCaller(qmClass* object, qmAnyMethod method, qmAPIContext* ctx, qmArg* args) {
  typedef bool (X::*Method)(qmAPIContext*, A...);
  Method m = qmdetail::FromAny<Method>(method);
  return qmdetail::Invoke<X, A...>(static_cast<X*>(object), m, ctx, args, std::index_sequence_for<A...>{});
}

template <typename X>
bool MethodCallerNoArgs(qmClass* object, qmAnyMethod method, qmAPIContext* ctx, qmArg*) {
  typedef bool (X::*Method)(qmAPIContext*);
  Method m = qmdetail::FromAny<Method>(method);
  return (static_cast<X*>(object)->*m)(ctx);
}

struct qmMethodInfo {
  qmAnyMethod method = nullptr;
  qmMethodCallerFn caller = nullptr;
  unsigned returnType = 0;
  char types[kMaxArgs + 1] = {};
  qm::string name;
  qm::vector<qm::string> argNames;
  unsigned argCount = 0;
  qm::string help;
  unsigned methodId = 0;

  qmMethodInfo() = default;  // the placeholder "invalid"

  // Deduces the type codes from the parameters; `argNames` is a null-terminated
  // list (or null for none).
  template <typename X, typename... A>
  qmMethodInfo(bool (X::*m)(qmAPIContext*, A...), unsigned ret, const char* methodName, const char* const* argNameList,
               const char* helpText)
      : returnType(ret), name(methodName ? methodName : ""), help(helpText ? helpText : "") {
    static_assert(sizeof...(A) <= kMaxArgs, "at most 15 parameters");
    static_assert(std::is_base_of_v<qmClass, X>, "methods belong to scriptable classes");
    method = qmdetail::ToAny(m);
    if constexpr (sizeof...(A) == 0) {
      caller = &MethodCallerNoArgs<X>;
    } else {
      caller = &MethodCaller<X, A...>;
      const char codes[] = {qmdetail::TypeCode<A>::code...};
      std::memcpy(types, codes, sizeof...(A));
    }
    SetArgNames(sizeof...(A), argNameList);
  }

  void SetArgNames(unsigned count, const char* const* names);
  // The signature text: return code, ":", the codes, then ";names" if any.
  qm::string Signature() const;
  // True when the call failed (the context's error flag).
  bool Call(qmAPIContext* ctx, qmClass* object, const char* signature, qmArg* args) const;
};

qmClass* qmAPIinstantiateClass(unsigned classId);

// Splits "a, b ,c" at commas and blanks into a null-terminated list that lives
// in a static buffer until the next call.
const char* const* qmARGS(const char* text);

extern unsigned systemSendCount;

// Registers method `fn` of class X under `name`; shorthand for InitializeClass.
#define QM_METHOD(X, fn, ret, args, help) \
  APIManager::registerMethod(X::classTag, #fn, qmMethodInfo(&X::fn, ret, #fn, args, help))

// One scriptable class registered: X takes the next class id under `name`
// with its alloc function, then the methods of its scriptable base B (when
// it has one) and last the methods X's own InitializeClass adds. A class
// that declares no InitializeClass adds none of its own: the one it inherits
// belongs to its base. Main thread, from a component's api-init.
template <typename X, typename B = qmClass>
void qmRegisterClass(const char* name, qmAllocFn alloc) {
  static_assert(std::is_base_of_v<B, X>, "the base is a base of the class");
  X::classTag = APIManager::registerClass(name, alloc);
  if constexpr (!std::is_same_v<B, qmClass>) APIManager::registerBaseMethods(X::classTag, B::classTag);
  if (&X::InitializeClass != &B::InitializeClass || std::is_same_v<X, B>) X::InitializeClass();
}
