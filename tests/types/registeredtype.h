// Every type the registry knows, instrument or effect, as a test parameter, and one new object
// of such a type reached only through what instruments and effects share. A type added to the
// registry is a parameter of every test here without a change to the tests.
//
// Main thread, while nothing renders.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instruments/instrument.h"

namespace zek {
class KnobWriter;
class SongReader;
}  // namespace zek

namespace zek::test {

enum class TypeKind { Instrument, Effect };

struct RegisteredType {
  TypeKind kind;
  std::string key;
};

// Instrument keys, then effect keys, each in the registry's matching order.
std::vector<RegisteredType> RegisteredTypes();
std::vector<RegisteredType> RegisteredInstruments();
// The types whose row in a facts table (`find` gives it by key) passes `keep`. A type without
// a row is kept, so that its tests fail asking for one rather than leaving it out.
template <typename Find, typename Keep>
std::vector<RegisteredType> TypesWhere(const std::vector<RegisteredType>& types, Find find, Keep keep) {
  std::vector<RegisteredType> kept;
  for (const RegisteredType& type : types) {
    const auto* facts = find(type.key);
    if (facts == nullptr || keep(*facts)) kept.push_back(type);
  }
  return kept;
}
// The key, as the name of the test instance.
std::string TypeKeyName(const ::testing::TestParamInfo<RegisteredType>& info);
void PrintTo(const RegisteredType& type, std::ostream* out);

// Bytes of the instance name that an instrument block stores before its parameter block;
// effect blocks store none.
int StoredNameBytes(TypeKind kind);

// A new object of the type, made by the registry, owned here.
class TypeObject {
 public:
  explicit TypeObject(const RegisteredType& type);
  ~TypeObject();
  TypeObject(const TypeObject&) = delete;
  TypeObject& operator=(const TypeObject&) = delete;

  bool made() const { return instrument_ != nullptr || effect_ != nullptr; }
  TypeKind kind() const { return kind_; }
  ParamBlockView Params();
  const char* typeName() const;
  // The instrument's instance name; null for an effect.
  char* name();
  // The registry's writer and loader of the type: type key, stored size and block, as a file
  // of versionIndex 0..4 (ZEK01..ZEK05) holds them. Load reads from the stored size on.
  bool WriteBlock(KnobWriter& writer, int versionIndex);
  bool Load(SongReader& reader, int versionIndex);

  Instrument* instrument() { return instrument_.get(); }
  Effect* effect() { return effect_.get(); }

 private:
  TypeKind kind_;
  std::unique_ptr<Instrument> instrument_;
  std::unique_ptr<Effect> effect_;
};

}  // namespace zek::test
