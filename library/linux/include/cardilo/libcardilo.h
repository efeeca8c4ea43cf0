/* The Linux measurement library, libcardilo.so: plain C entry points for its host.
 *
 * All integers are 32-bit signed; texts returned are zero-terminated and owned by the library.
 * The data callback receives every ResultMessage (one JSON text) on the library's receive task;
 * the device-log callback receives the device layer's log lines on the caller's thread during
 * cardilo_open and cardilo_close. Neither callback may call cardilo_open or cardilo_close. */
#ifndef CARDILO_LIBCARDILO_H
#define CARDILO_LIBCARDILO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*ResultCallback)(const char* text, int32_t length);
typedef void (*DevLogCallback)(const char* text, int32_t length);

/* 0: device found and started (state ready); 1: already open; 2: no device found or started. */
int32_t cardilo_open(ResultCallback cb, DevLogCallback devlog);
/* 0: measurement started; 1: a measurement is already running. */
int32_t cardilo_start(void);
/* Stops the device and the receive task; no callback runs after it returns. Always 0. */
int32_t cardilo_close(void);
/* Stored duration in seconds, clamped to 60..600. */
int32_t cardilo_duration(int32_t seconds);
/* Stored interval count, clamped to 100..300. */
int32_t cardilo_set_rr_count(int32_t count);
/* 0 ends a measurement by duration, any other value by interval count. */
void cardilo_set_mode(int32_t mode);
/* "2.3" */
const char* cardilo_version(void);
/* A fixed results message. */
const char* cardilo_test(void);
/* The functional-state text for 0..24, the empty text otherwise. */
const char* cardilo_test_fs(int32_t index);
/* ECG values per second in the "ecg" messages: the library sends every (960 / rate)-th sample,
 * the step clamped to 1..96 (rates 10..960); rate <= 0 restores the default of 240 values per
 * second. Returns the effective rate, 960 / step. May be called at any time. */
int32_t cardilo_set_ecg_data_rate(int32_t rate);

/* Interval spectrum helpers of the analysis. */
int32_t GetPowerSpectrumLength(int32_t n);
int32_t PowerSpectrum(float* data, float* out, int32_t n, int32_t amplitude, int32_t window);

/* Functional-state texts (25 each) and the empty text. */
extern const char* const FS_1[25];
extern const char* const FS_2[25];
extern const char* const FS_empty;

#ifdef __cplusplus
}
#endif

#endif
