// Shift JIS texts the tests share; every character in them is one the
// Kanji mode takes.
#pragma once

#include <string>

namespace sjis {

inline const std::string kNihon = "\x93\xFA\x96\x7B";  // 日本
inline const std::string kNihongo = kNihon + "\x8C\xEA";  // 日本語
inline const std::string kNihongoNoTekisuto = kNihongo + "\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67";  // 日本語のテキスト
inline const std::string kKanji = "\x8A\xBF\x8E\x9A";  // 漢字
inline const std::string kKanjiTesuto = kKanji + "\x83\x65\x83\x58\x83\x67";  // 漢字テスト

}  // namespace sjis
