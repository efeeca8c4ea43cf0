#include "cardilo/core/texts.h"

namespace cardilo::core {

extern "C" const char* const FS_empty = "";

const char* Cardilo_GetFS(int index) {
  if (index < 0 || index > 24) return FS_empty;
  return FS_2[index];
}

const char* Cardilo_GetCapabilityText(int index) {
  if (index < 0 || index > 24) return FS_empty;
  return FS_1[index];
}

int FunctionalStateRow(float rrnn) {
  if (rrnn < 667.0f) return 5;
  if (rrnn < 750.0f) return 4;
  if (rrnn < 857.0f) return 3;
  if (rrnn < 1000.0f) return 2;
  return 1;
}

int FunctionalStateColumn(int row, float sdnn) {
  // SDNN limits for columns 5, 4, 3, 2 of rows 1..5; above the last limit the column is 1.
  static constexpr float kLimits[5][4] = {
      {31, 38, 60, 75},  // row 1: bradycardia
      {29, 37, 60, 73},  // row 2: normo-bradycardia
      {25, 32, 53, 66},  // row 3: normocardia
      {19, 27, 50, 65},  // row 4: normo-tachycardia
      {13, 19, 41, 64},  // row 5: tachycardia
  };
  const float* limits = kLimits[row - 1];
  for (int i = 0; i < 4; ++i)
    if (sdnn < limits[i]) return 5 - i;
  return 1;
}

int FunctionalStateIndex(float rrnn, float sdnn) {
  const int row = FunctionalStateRow(rrnn);
  return 5 * (row - 1) + FunctionalStateColumn(row, sdnn);
}

const char* PARSStateText(int pars) {
  if (pars <= 2) return "Состояние оптимального рабочего напряжения";
  if (pars == 3)
    return "Умеренное напряжение регуляторных систем с вовлечением^nдополнительных функциональных резервов";
  if (pars <= 5)
    return "Выраженное напряжение регуляторных систем с активной^nмобилизацией защитных механизмов";
  if (pars <= 7) return "Перенапряжение регуляторных систем";
  if (pars == 8) return "Истощение (астенизация) регуляторных систем";
  return "Срыв адаптационных механизмов регуляции";
}

}  // namespace cardilo::core
