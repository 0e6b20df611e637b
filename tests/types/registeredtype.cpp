// The registry's types as test parameters, and objects made through the registry.
#include "types/registeredtype.h"

#include <cctype>

#include "songfile/registry.h"

namespace zek::test {

// Turns the registry's instrument and effect keys into test parameters, and wraps one object made
// from such a key so that tests reach instruments and effects through a single interface.
// RegisteredTypes starts from RegisteredInstruments, so instrument keys always come before effect
// keys. TypeObject fills at most one of its two owners, chosen by kind when it is built. Each
// accessor and the write and load calls use the instrument if that pointer is set, and otherwise
// the effect.
std::vector<RegisteredType> RegisteredInstruments() {
  std::vector<RegisteredType> types;
  for (const InstrumentType& type : InstrumentTypes()) types.push_back({TypeKind::Instrument, type.key});
  return types;
}

std::vector<RegisteredType> RegisteredTypes() {
  std::vector<RegisteredType> types = RegisteredInstruments();
  for (const EffectType& type : EffectTypes()) types.push_back({TypeKind::Effect, type.key});
  return types;
}

std::string TypeKeyName(const ::testing::TestParamInfo<RegisteredType>& info) {
  std::string name;
  // Every character that is not a letter or digit becomes '_', so key "a-b" names the instance
  // "a_b"; the unsigned char cast keeps isalnum defined for bytes above 127.
  for (char c : info.param.key) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

void PrintTo(const RegisteredType& type, std::ostream* out) {
  *out << (type.kind == TypeKind::Instrument ? "instrument \"" : "effect \"") << type.key << '"';
}

// Only instrument blocks store the instance name ahead of the parameter block, so an effect gives
// 0.
int StoredNameBytes(TypeKind kind) { return kind == TypeKind::Instrument ? kTypeNameBytes : 0; }

TypeObject::TypeObject(const RegisteredType& type) : kind_(type.kind) {
  if (kind_ == TypeKind::Instrument) {
    instrument_.reset(MakeInstrument(type.key.c_str()));
  } else {
    effect_.reset(MakeEffect(type.key.c_str()));
  }
}

TypeObject::~TypeObject() = default;

ParamBlockView TypeObject::Params() { return instrument_ ? instrument_->Params() : effect_->Params(); }

const char* TypeObject::typeName() const { return instrument_ ? instrument_->typeName : effect_->typeName; }

// Effects have no instance name to hand out, hence null.
char* TypeObject::name() { return instrument_ ? instrument_->name : nullptr; }

bool TypeObject::WriteBlock(KnobWriter& writer, int versionIndex) {
  return instrument_ ? WriteInstrumentBlock(*instrument_, writer, versionIndex)
                     : WriteEffectBlock(*effect_, writer, versionIndex);
}

bool TypeObject::Load(SongReader& reader, int versionIndex) {
  return instrument_ ? LoadInstrumentBlock(*instrument_, reader, versionIndex)
                     : LoadEffectBlock(*effect_, reader, versionIndex);
}

}  // namespace zek::test
