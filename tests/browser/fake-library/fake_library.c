/* A measurement library for the page's device-mode error screens: it loads like the real one but its
 * open answers with the result code named by FAKE_CARDILO_OPEN_RESULT (0 when unset) and sends nothing. */
#include <stdint.h>
#include <stdlib.h>

typedef void (*text_callback)(const char* text, int32_t length);

const char* cardilo_version(void) { return "fake"; }
int32_t cardilo_open(text_callback data, text_callback log) {
  (void)data;
  (void)log;
  const char* result = getenv("FAKE_CARDILO_OPEN_RESULT");
  return result ? (int32_t)atoi(result) : 0;
}
int32_t cardilo_start(void) { return 0; }
int32_t cardilo_close(void) { return 0; }
void cardilo_set_mode(int32_t mode) { (void)mode; }
int32_t cardilo_set_rr_count(int32_t count) { return count; }
int32_t cardilo_duration(int32_t seconds) { return seconds; }
int32_t cardilo_set_ecg_data_rate(int32_t rate) { return rate; }
