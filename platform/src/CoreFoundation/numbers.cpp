// Numbers (integers and floating point, kept as the widest of their kind) and the two Booleans.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "objects/object.h"

namespace {

using platform::objects::Object;

bool isFloatType(CFNumberType type) {
  return type == kCFNumberFloat32Type || type == kCFNumberFloat64Type || type == kCFNumberFloatType ||
         type == kCFNumberDoubleType;
}

// The fixed-width type a C-named type stands for on this platform.
CFNumberType canonicalType(CFNumberType type) {
  switch (type) {
    case kCFNumberCharType:
      return kCFNumberSInt8Type;
    case kCFNumberShortType:
      return kCFNumberSInt16Type;
    case kCFNumberIntType:
      return kCFNumberSInt32Type;
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
      return kCFNumberSInt64Type;
    case kCFNumberFloatType:
      return kCFNumberFloat32Type;
    case kCFNumberDoubleType:
      return kCFNumberFloat64Type;
    default:
      return type;
  }
}

bool isKnownType(CFNumberType type) { return type >= kCFNumberSInt8Type && type <= kCFNumberCFIndexType; }

class NumberObject : public Object {
 public:
  NumberObject(CFNumberType type, SInt64 integer, double real)
      : Object(CFNumberGetTypeID()), type_(type), integer_(integer), real_(real) {}

  bool isFloat() const { return isFloatType(type_); }
  CFNumberType type() const { return type_; }
  SInt64 integer() const { return integer_; }
  double real() const { return isFloat() ? real_ : static_cast<double>(integer_); }

  bool equals(const Object& other) const override {
    const auto& number = static_cast<const NumberObject&>(other);
    if (!isFloat() && !number.isFloat()) return integer_ == number.integer_;
    return real() == number.real();
  }
  CFHashCode hash() const override {
    double value = real();
    // Equal numbers hash alike whether they were made as integers or reals.
    if (!isFloat() || (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.2e18))
      return static_cast<CFHashCode>(isFloat() ? static_cast<SInt64>(value) : integer_);
    CFHashCode bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
  }
  std::string describe() const override {
    char text[40];
    if (!isFloat()) {
      std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(integer_));
    } else {
      std::snprintf(text, sizeof(text), "%.15g", real_);
      if (std::strtod(text, nullptr) != real_) std::snprintf(text, sizeof(text), "%.17g", real_);
    }
    return text;
  }

 private:
  CFNumberType type_;
  SInt64 integer_;
  double real_;
};

NumberObject* numberFrom(CFTypeRef cf) { return platform::objects::objectAs<NumberObject>(cf, CFNumberGetTypeID()); }

template <typename T>
bool storeInteger(const NumberObject& number, void* out) {
  T value;
  bool exact;
  if (!number.isFloat()) {
    SInt64 integer = number.integer();
    value = static_cast<T>(integer);
    exact = integer >= std::numeric_limits<T>::min() && integer <= std::numeric_limits<T>::max();
  } else {
    double real = number.real();
    double low = static_cast<double>(std::numeric_limits<T>::min());
    double high = static_cast<double>(std::numeric_limits<T>::max());
    // Clamped before converting: a real out of the type's range has no defined conversion.
    double clamped = std::isnan(real) ? 0 : std::fmin(std::fmax(std::trunc(real), low), high);
    value = clamped >= high ? std::numeric_limits<T>::max() : static_cast<T>(clamped);
    exact = real == std::trunc(real) && real >= low &&
            static_cast<long double>(real) <= static_cast<long double>(std::numeric_limits<T>::max());
  }
  std::memcpy(out, &value, sizeof(T));
  return exact;
}

template <typename T>
bool storeReal(const NumberObject& number, void* out) {
  T value = static_cast<T>(number.isFloat() ? number.real() : static_cast<double>(number.integer()));
  bool exact = number.isFloat() ? (std::isnan(number.real()) || static_cast<double>(value) == number.real())
                                : static_cast<long double>(value) == static_cast<long double>(number.integer());
  std::memcpy(out, &value, sizeof(T));
  return exact;
}

class BooleanObject : public Object {
 public:
  explicit BooleanObject(bool value) : Object(CFBooleanGetTypeID()), value_(value) { makeImmortal(); }
  bool value() const { return value_; }
  std::string describe() const override { return value_ ? "true" : "false"; }
  CFHashCode hash() const override { return value_ ? 1 : 0; }

 private:
  bool value_;
};

// The two Booleans are made once and never freed.
CFBooleanRef booleanObject(bool value) {
  static auto* yes = new BooleanObject(true);
  static auto* no = new BooleanObject(false);
  return platform::objects::refFrom<CFBooleanRef>(value ? yes : no);
}

}  // namespace

extern "C" {

const CFBooleanRef kCFBooleanTrue = booleanObject(true);
const CFBooleanRef kCFBooleanFalse = booleanObject(false);

CFTypeID CFNumberGetTypeID(void) {
  static CFTypeID type = platform::objects::registerType("CFNumber");
  return type;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
  if (!valuePtr || !isKnownType(theType)) return nullptr;
  CFNumberType type = canonicalType(theType);
  SInt64 integer = 0;
  double real = 0;
  switch (type) {
    case kCFNumberSInt8Type:
      integer = *static_cast<const SInt8*>(valuePtr);
      break;
    case kCFNumberSInt16Type: {
      SInt16 v;
      std::memcpy(&v, valuePtr, sizeof v);
      integer = v;
      break;
    }
    case kCFNumberSInt32Type: {
      SInt32 v;
      std::memcpy(&v, valuePtr, sizeof v);
      integer = v;
      break;
    }
    case kCFNumberSInt64Type:
      std::memcpy(&integer, valuePtr, sizeof integer);
      break;
    case kCFNumberFloat32Type: {
      Float32 v;
      std::memcpy(&v, valuePtr, sizeof v);
      real = v;
      break;
    }
    case kCFNumberFloat64Type:
      std::memcpy(&real, valuePtr, sizeof real);
      break;
  }
  return platform::objects::refFrom<CFNumberRef>(new NumberObject(type, integer, real));
}

CFNumberType CFNumberGetType(CFNumberRef number) {
  NumberObject* object = numberFrom(number);
  return object ? object->type() : 0;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
  NumberObject* object = numberFrom(number);
  if (!object || !valuePtr || !isKnownType(theType)) return false;
  switch (canonicalType(theType)) {
    case kCFNumberSInt8Type:
      return storeInteger<SInt8>(*object, valuePtr);
    case kCFNumberSInt16Type:
      return storeInteger<SInt16>(*object, valuePtr);
    case kCFNumberSInt32Type:
      return storeInteger<SInt32>(*object, valuePtr);
    case kCFNumberSInt64Type:
      return storeInteger<SInt64>(*object, valuePtr);
    case kCFNumberFloat32Type:
      return storeReal<Float32>(*object, valuePtr);
    default:
      return storeReal<Float64>(*object, valuePtr);
  }
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
  NumberObject* object = numberFrom(number);
  return object && object->isFloat();
}

CFTypeID CFBooleanGetTypeID(void) {
  static CFTypeID type = platform::objects::registerType("CFBoolean");
  return type;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
  auto* object = platform::objects::objectAs<BooleanObject>(boolean, CFBooleanGetTypeID());
  return object && object->value();
}

}  // extern "C"
