// The functional-state grid, its texts and the PARS state texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cardilo/core/texts.h"

namespace cardilo::core {
namespace {

// The sentence each FS_2 entry opens with, in grid order.
const char* const kOpenings[25] = {
    "Синусовая брадикардия в сочетании с аритмией – редкий нестабильный пульс.",
    "Синусовая брадикардия при умеренной аритмии – редкий умеренно нестабильный^nпульс.",
    "Синусовая брадикардия при среднем уровне вариативности.",
    "Синусовая брадикардия в сочетании с ригидным ритмом – редкий умеренно^nстабильный пульс.",
    "Брадикардия в сочетании с синусовой изометрией (авариабельность^nсердечного ритма) – редкий стабильный пульс.",
    "Нормо-брадикардия при аритмии – умеренно редкий нестабильный пульс.",
    "Нормо-брадикардия при умеренной аритмии.",
    "Нормо-брадикардия при среднем уровне вариативности.",
    "Нормо-брадикардия на фоне ригидного ритма.",
    "Нормо-брадикардия в сочетании с синусовой изометрией (авариабельность^nсердечного ритма) – умеренно редкий стабильный пульс.",
    "Нормокардия при выраженной аритмии – нестабильный пульс при средних^nзначениях ЧСС.",
    "Нормокардия при умеренной аритмии – умеренно нестабильный пульс при^nсредних значениях ЧСС.",
    "Нормокардия при среднем уровне вариативности.",
    "Нормокардия в сочетании с ригидным ритмом – низкая вариабельность при^nсредних значениях ЧСС.",
    "Нормокардия в сочетании с синусовой изометрией (авариабельность сердечного^nритма) – стабильный пульс при средних значениях ЧСС.",
    "Нормо-тахикардия при выраженной аритмии – нестабильный пульс при умеренно^nзавышенных значениях ЧСС.",
    "Нормо-тахикардия при умеренной аритмии – умеренно нестабильный пульс^nпри значениях ЧСС выше среднего.",
    "Нормо-тахикардия при среднем уровне вариативности.",
    "Нормо-тахикардия в сочетании с ригидным ритмом – низкая вариабельность^nпри умеренно завышенных значениях ЧСС.",
    "Нормо-тахикардия в сочетании с синусовой изометрией (авариабельность^nсердечного ритма).",
    "Тахикардия на фоне аритмии – частый нестабильный пульс.",
    "Тахикардия при умеренной аритмии – частый умеренно нестабильный пульс.",
    "Тахикардия при среднем уровне вариативности.",
    "Тахикардия в сочетании с ригидным ритмом – низкая вариабельность при^nзавышенных значениях ЧСС.",
    "Тахикардия в сочетании с изометрией – частый стабильный пульс.",
};

// Entry 13 in full, compared byte for byte with FS_2[12] below, so every word and each ^n break
// position of that entry is fixed, not just its opening.
const char* const kEntry13 =
    "Нормокардия при среднем уровне вариативности. Сбалансированное влияние^nсимпатического и парасимпатического отделов ВНС, центрального и автономного^nконтуров регуляции. Состояние нормы с незначительным повышением напряжения^nрегуляторных систем.";

// Code points of valid UTF-8; -1 when the bytes are not valid UTF-8.
long CodePoints(std::string_view s) {
  // n counts characters, not bytes: the loop moves i by the length of each whole sequence, and n
  // goes up once per step.
  long n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four; a continuation byte or 11111xxx gives 0. For example, a Cyrillic letter
    // starts with 0xD0 or 0xD1, and (c >> 5) == 6 makes it two bytes.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text counts as invalid, as does a bad lead byte.
    if (len == 0 || i + len > s.size()) return -1;
    // Each following byte must have the form 10xxxxxx.
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return -1;
    i += len;
  }
  return n;
}

// Splits at each two-character "^n" marker that the texts use for line breaks, and drops the
// marker. "a^nb" gives {"a", "b"}; a text without a marker gives one line; a marker at the end
// gives an empty last line.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0, pos;
  while ((pos = text.find("^n", start)) != std::string_view::npos) {
    lines.emplace_back(text.substr(start, pos - start));
    start = pos + 2;
  }
  // The rest after the last marker is always added, so the result is never empty.
  lines.emplace_back(text.substr(start));
  return lines;
}

TEST(Texts, FunctionalStateTextsLayout) {
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE("fs_index " + std::to_string(i + 1));
    std::string_view t = FS_2[i];
    EXPECT_TRUE(t.starts_with(kOpenings[i]));
    // No double quote, backslash, CR or LF is allowed, because a text is placed between quotes in
    // a results message without escaping.
    EXPECT_EQ(t.find_first_of("\"\\\n\r"), std::string_view::npos);
    // -1 here (invalid UTF-8) fails the ASSERT at once, which stops this entry before the length
    // checks.
    const long total = CodePoints(t);
    ASSERT_GT(total, 0);
    // The bounds are in code points because each Cyrillic letter takes two bytes.
    EXPECT_GE(total, 235);
    EXPECT_LE(total, 490);
    auto lines = Lines(t);
    EXPECT_GE(lines.size(), 4u);
    EXPECT_LE(lines.size(), 7u);
    // Each ^n-separated line of an entry is capped at 77 characters.
    for (const std::string& line : lines) EXPECT_LE(CodePoints(line), 77) << line;
  }
  EXPECT_STREQ(FS_2[12], kEntry13);
  // The rhythm sentence of entry 20 runs straight into the assessment.
  EXPECT_TRUE(std::string_view(FS_2[19]).substr(std::strlen(kOpenings[19]), 1) != " ");
}

TEST(Texts, CapabilityGridLayout) {
  const char* const levels[5] = {"Высокий уровень", "выше среднего", "Средний уровень", "ниже среднего",
                                 "Низкий уровень"};
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i + 1));
    std::string_view t = FS_1[i];
    ASSERT_GT(CodePoints(t), 0);
    // The first "^n^n" (an empty line) separates the capability part from the opening sentence
    // that follows.
    auto gap = t.find("^n^n");
    ASSERT_NE(gap, std::string_view::npos);
    // After the gap there must be exactly the FS_2 opening sentence of the same entry and nothing
    // more.
    EXPECT_EQ(t.substr(gap + 4), kOpenings[i]);
    // i / 5 picks the level, so each group of five consecutive entries shares one level, from high
    // for 1-5 to low for 21-25.
    EXPECT_NE(t.substr(0, gap).find(levels[i / 5]), std::string_view::npos);
    EXPECT_EQ(t.find_first_of("\"\\\n\r"), std::string_view::npos);
  }
}

TEST(Texts, LookupBounds) {
  // The index is zero-based: 0 gives entry 1 and 24 gives entry 25.
  EXPECT_EQ(Cardilo_GetFS(0), FS_2[0]);
  EXPECT_EQ(Cardilo_GetFS(24), FS_2[24]);
  // Out of range on either side gives FS_empty, the empty string, not a null pointer.
  EXPECT_EQ(Cardilo_GetFS(25), FS_empty);
  EXPECT_EQ(Cardilo_GetFS(-1), FS_empty);
  EXPECT_STREQ(FS_empty, "");
  EXPECT_EQ(Cardilo_GetCapabilityText(3), FS_1[3]);
  EXPECT_EQ(Cardilo_GetCapabilityText(25), FS_empty);
}

TEST(Texts, GridEdges) {
  struct Case {
    float rrnn, sdnn;
    int fsIndex;
  } cases[] = {
      {667.0f, 1000.0f, 16},  {666.9f, 1000.0f, 21}, {1000.0f, 1000.0f, 1}, {999.9f, 1000.0f, 6},
      {750.0f, 25.0f, 14},    {750.0f, 24.9f, 15},   {856.9f, 53.0f, 12},   {857.0f, 53.0f, 8},
      {600.0f, 12.9f, 25},    {600.0f, 13.0f, 24},   {600.0f, 63.9f, 22},   {700.0f, 65.0f, 16},
      {1200.0f, 30.9f, 5},    {1200.0f, 74.9f, 2},   {900.0f, 72.9f, 7},    {900.0f, 73.0f, 6},
  };
  // Each pair of cases sits on either side of a boundary. RRNN 1000, 857 and 667 start new rows of
  // five (1000 gives 1, 999.9 gives 6); within a row, a larger SDNN gives a lower index. The SDNN
  // edges depend on the row: 25 at 750 ms, 13 at 600 ms.
  for (const Case& c : cases) EXPECT_EQ(FunctionalStateIndex(c.rrnn, c.sdnn), c.fsIndex) << c.rrnn << " " << c.sdnn;
}

TEST(Texts, PARSStateBands) {
  const char* optimal = "Состояние оптимального рабочего напряжения";
  const char* moderate = "Умеренное напряжение регуляторных систем с вовлечением^nдополнительных функциональных резервов";
  const char* marked = "Выраженное напряжение регуляторных систем с активной^nмобилизацией защитных механизмов";
  const char* over = "Перенапряжение регуляторных систем";
  const char* exhausted = "Истощение (астенизация) регуляторных систем";
  const char* breakdown = "Срыв адаптационных механизмов регуляции";
  struct Case {
    int pars;
    const char* text;
  } cases[] = {{-1, optimal}, {0, optimal}, {2, optimal}, {3, moderate}, {4, marked}, {5, marked}, {6, over},
               {7, over},     {8, exhausted}, {9, breakdown}, {12, breakdown}};
  // The cases pin the band edges: below 3, negatives included, gives optimal; 3 moderate; 4-5
  // marked; 6-7 over; 8 exhausted; 9 and above breakdown.
  for (const Case& c : cases) EXPECT_STREQ(PARSStateText(c.pars), c.text) << c.pars;
}

}  // namespace
}  // namespace cardilo::core
