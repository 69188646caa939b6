/*
 * Turns a language into its short text by looking it up in a fixed table of pairs.
 */
#include "config/app_language.h"

#include "utils/enum_names.h"

namespace quarv {
namespace {
constexpr EnumNameTable<AppLanguage, 2> kLanguages{{
    {AppLanguage::francais, "fr"},
    {AppLanguage::english, "en"},
}};
}  // namespace

QString toString(AppLanguage language) {
    return enumName(kLanguages, language);
}

}  // namespace quarv
