#pragma once

// Test control of the simulated motion card: set-up, the virtual clock,
// inputs and outputs, the record and the faults. Every function returns 0 or
// a negative code (as the card functions do) and may be called from any thread.
//
// A test links the target mccdll (the same file the program loads, so both act
// on one card state), then typically:
//   mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1); mccsim_reset();   // in SetUp
//   ... drive the program's services ...
//   mccsim_advance_us(...); mccsim_track(1, 1, 0.001, ...);     // the oracle
// STEP moves time only in mccsim_advance_us; FAST runs every streamed path to
// its end before the next card call; REAL follows the wall clock. Motors are
// disabled until "a" or "#nJ/", as on a machine that starts faulted.
// MCCSIM_CONFIG names a JSON machine description read before the first card
// call (mccsim_load_config documents its form), for manual runs of the program.

#include "mccdll.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    MCCSIM_CLOCK_REAL = 0, // virtual time = wall time x scale
    MCCSIM_CLOCK_STEP = 1, // time moves only in mccsim_advance_us
    MCCSIM_CLOCK_FAST = 2 // every entry first runs to the next quiescent point
};

enum { MCCSIM_WORD_GP = 0, MCCSIM_WORD_L32 = 1, MCCSIM_WORD_H24 = 2 };

enum { MCCSIM_BUFFER_MOTION = 1, MCCSIM_BUFFER_GALVO = 2 };

// Record kinds, usable as a mask.
enum {
    MCCSIM_REC_CALL = 1,
    MCCSIM_REC_CMD = 2,
    MCCSIM_REC_LINE = 4,
    MCCSIM_REC_ELEM = 8,
    MCCSIM_REC_LASER = 16,
    MCCSIM_REC_DWELL = 32,
    MCCSIM_REC_IO = 64,
    MCCSIM_REC_MOTOR = 128,
    MCCSIM_REC_HC = 256,
    MCCSIM_REC_OVERLAP = 512,
    MCCSIM_REC_ANOMALY = 1024,
    MCCSIM_REC_ALL = 2047
};

// Anomaly codes (the record's code field of an ANOMALY record).
enum {
    MCCSIM_AN_MALFORMED = 1,
    MCCSIM_AN_NON_FINITE,
    MCCSIM_AN_NO_BUFFER,
    MCCSIM_AN_BUFFER_OVERRUN,
    MCCSIM_AN_ARC_RADIUS,
    MCCSIM_AN_OVERSPEED,
    MCCSIM_AN_SWITCH_NOT_REACHED,
    MCCSIM_AN_PROGRAM_ERROR,
    MCCSIM_AN_MOTION_REFUSED,
    MCCSIM_AN_INTERLOCK,
    MCCSIM_AN_LASER_UNATTENDED,
    MCCSIM_AN_SCAN_OVERFLOW,
    MCCSIM_AN_PACKET_LENGTH,
    MCCSIM_AN_UNKNOWN,
    MCCSIM_AN_HC_PROTOCOL,
    MCCSIM_AN_COUNT
};

// Command classes, usable as a mask for latency injection.
enum {
    MCCSIM_CLASS_Q = 1, // query
    MCCSIM_CLASS_S = 2, // stop, kill, off
    MCCSIM_CLASS_E = 4, // enable
    MCCSIM_CLASS_M = 8, // motion
    MCCSIM_CLASS_L = 16, // laser on
    MCCSIM_CLASS_C = 32, // configuration
    MCCSIM_CLASS_O = 64, // output
    MCCSIM_CLASS_P = 128, // program text
    MCCSIM_CLASS_H = 256, // height controller
    MCCSIM_CLASS_ALL = 511
};

// Motor status bits as "#nMI" reports them.
enum {
    MCCSIM_ST_POS_LIMIT = 1,
    MCCSIM_ST_NEG_LIMIT = 2,
    MCCSIM_ST_HOMED = 4,
    MCCSIM_ST_CLOSED_LOOP = 8,
    MCCSIM_ST_IN_POSITION = 16,
    MCCSIM_ST_ENABLED = 32,
    MCCSIM_ST_ALARM = 256,
    MCCSIM_ST_HOME_SWITCH = 4096
};

enum { MCCSIM_LINK_DROP_UNTIL_OPEN = 0, MCCSIM_LINK_DROP_FOREVER = 1 };

typedef struct mccsim_motor_cfg
{
    double true_scale; // counts per machine mm; 0 = the defined scale
    double pos_switch; // counts
    double neg_switch; // counts
    double home_lo, home_hi; // counts, home switch window
    int bus; // 1 = bus drive (homing ends after a set time)
    double power_on_offset; // counts, actual = commanded = offset after reset
    double max_speed; // machine mm/s, 0 = unlimited
} mccsim_motor_cfg;

typedef struct mccsim_motor_state
{
    double cmd_counts, act_counts;
    int status;
    int moving;
    double scale_def, scale_true;
} mccsim_motor_state;

/* What each kind of record carries (times in us; positions of ELEM in
   program units, of LASER in machine mm):
   CALL     text function, detail arguments (file names as hex), result
   CMD      text command, detail reply, code class, result 1 when the reply was cut,
            v[0] time spent on the card
   LINE     text line, code channel (0 line, 1 packet, 2 on-line, 3 download),
            buffer, result 1 accepted / 0 refused; a download: v[0] number, v[1] lines, v[2] bytes
   ELEM     text element, detail its line, buffer, code element index, v[0] start, v[1] end,
            v[2..4] end X, Y, Z, v[5] feed, v[6] v[7] laser channel 1, 2 emitting at the end,
            v[8..10] end X, Y, Z in counts, v[11] v[12] end X, Y in machine mm,
            v[13] v[14] arc or spiral centre, v[15] revolutions done
   DWELL    as ELEM, v[5] the raw D
   LASER    code channel, result 1 on / 0 off, v[0] v[1] absolute tool point,
            v[2] source (1 program, 2 PWM, 3 MOPA gate, 4 lane), v[3] raw D of a switch
   IO       code word, v[0] old, v[1] new, text cause
   MOTOR    code motor, text what (move, jog, home, kill, refused, abort), v[0] target,
            v[1] clamped target, result 1 when clamped
   HC       text the controller command
   OVERLAP  text this call's text, detail the other call's, v[0] the other thread
   ANOMALY  code MCCSIM_AN_*, text what happened */
typedef struct mccsim_record
{
    int kind;
    int code; // anomaly code, command class, laser channel ...
    int result; // result of a call, accepted flag of a line ...
    int buffer;
    long long seq;
    long long virt_us;
    long long wall_us;
    unsigned long long thread;
    char text[512];
    char detail[512];
    double v[16];
} mccsim_record;

typedef struct mccsim_track_point
{
    double x_mm, y_mm; // absolute tool point, machine mm
    double t_us; // virtual time
    int piece_break; // 1 on the first point of a piece
    double dwell_us; // > 0: stationary emission of that length at this point
} mccsim_track_point;

/* set-up */
MCCDLL_API unsigned long long mccsim_instance_id(void);
MCCDLL_API int mccsim_reset(void);
// A JSON machine description (see simconfig.cpp); MCCSIM_CONFIG names one that
// is read before the first card call. 0, -5 unreadable, -3 wrong (told on stderr).
MCCDLL_API int mccsim_load_config(const char *path);
MCCDLL_API int mccsim_set_card_present(int card, int on);
MCCDLL_API int mccsim_set_motor(int card, int motor, const mccsim_motor_cfg *cfg);
MCCDLL_API int mccsim_set_gantry(int card, int master, int slave);
MCCDLL_API int mccsim_set_text(int card, const char *which, const char *text);
MCCDLL_API int mccsim_set_option(const char *name, double value);

/* clock */
MCCDLL_API int mccsim_clock_mode(int mode, double scale);
MCCDLL_API long long mccsim_now_us(void);
MCCDLL_API int mccsim_advance_us(long long us);
MCCDLL_API int mccsim_hold(int card, int buffer, int on);
MCCDLL_API int mccsim_wait_quiescent(int timeout_ms);

/* state */
MCCDLL_API int mccsim_set_input(int card, int word, unsigned int value);
MCCDLL_API int mccsim_set_input_bit(int card, int word, int bit, int level);
MCCDLL_API int mccsim_get_output(int card, int word, unsigned int *value);
MCCDLL_API int mccsim_get_analog(int card, int output, double *volts);
MCCDLL_API int mccsim_io_rule(int card, int out_word, int out_bit, int out_level, int in_word, int in_bit,
                              int in_level, int delay_ms);
MCCDLL_API int mccsim_io_rules_clear(int card);
MCCDLL_API int mccsim_get_motor(int card, int motor, mccsim_motor_state *state);
MCCDLL_API int mccsim_set_position(int card, int motor, double counts);
MCCDLL_API int mccsim_motor_alarm(int card, int motor, int on);
MCCDLL_API int mccsim_get_var(int card, const char *name, double *value);
MCCDLL_API int mccsim_set_var(int card, const char *name, double value);
MCCDLL_API int mccsim_get_link(int card, char *ip_buf, int size, int *open);
// Gathered samples' error model: actual = commanded lagged by `lag` samples,
// pushed radially about (cx, cy) mm by dr + amp cos(lobes angle), plus noise.
MCCDLL_API int mccsim_gather_error(int card, double cx_mm, double cy_mm, double dr_mm, int lobes,
                                   double amp_mm, int lag, double sigma_mm, unsigned int seed);
MCCDLL_API int mccsim_pending(int card, int buffer);
/* calls on the card that have begun and not yet returned (latency included) */
MCCDLL_API int mccsim_in_flight(int card);
MCCDLL_API int mccsim_laser_on(int card, int channel);

/* record: a record's index counts the records of the asked kinds since the
   last clear. When the option record_limit drops the oldest, the indexes of
   the rest stay as they were and the count goes on growing; get on a dropped
   index returns -3. */
MCCDLL_API int mccsim_record_count(int card, int kind_mask);
MCCDLL_API int mccsim_record_get(int card, int kind_mask, int index, mccsim_record *out);
MCCDLL_API int mccsim_record_clear(void);
MCCDLL_API long long mccsim_record_dropped(int card);
MCCDLL_API int mccsim_record_dump(int card, const char *path);
MCCDLL_API int mccsim_track(int card, int channel, double chord_tol_mm, mccsim_track_point *points, int max,
                            int *n);
MCCDLL_API int mccsim_anomaly_count(int card, int code);

/* height controller on card 2 */
enum {
    MCCSIM_HC_FIELDS_34 = 1,
    MCCSIM_HC_FIELDS_36,
    MCCSIM_HC_NON_NUMERIC,
    MCCSIM_HC_FIELD0_ZERO,
    MCCSIM_HC_SILENT
};

typedef struct mccsim_hc_state
{
    double height_mm; // head height, positive downward
    double surface_mm; // surface under the head now
    int following;
    int moving;
    long long fields[35];
    long long settings[30];
} mccsim_hc_state;

MCCDLL_API int mccsim_hc_set_surface(double s0_mm, double ax, double ay);
MCCDLL_API int mccsim_hc_force_field(int index, long long value, int times);
MCCDLL_API int mccsim_hc_calibration_result(int status);
MCCDLL_API int mccsim_hc_get_state(mccsim_hc_state *state);
MCCDLL_API int mccsim_hc_fault(int kind, int times);

/* faults: counts are -1 for forever and 0 for off; a pattern is an exact
   text or a prefix ending in '*' */
MCCDLL_API int mccsim_fault_open(int card, int times);
MCCDLL_API int mccsim_fault_reply_fail(int card, const char *pattern, int times);
MCCDLL_API int mccsim_fault_reply_text(int card, const char *pattern, const char *reply, int times);
MCCDLL_API int mccsim_fault_unterminated(int card, const char *pattern, int times);
MCCDLL_API int mccsim_fault_latency(int card, int class_mask, long long us, long long jitter_us,
                                    unsigned int seed);
MCCDLL_API int mccsim_fault_link_drop(int card, int after_n_calls, int mode);
MCCDLL_API int mccsim_fault_pr_stuck(int card, int value);
MCCDLL_API int mccsim_fault_capacity(int card, int buffer, int lines);
MCCDLL_API int mccsim_fault_packet_reply(int card, const char *reply, int times);
MCCDLL_API int mccsim_fault_stale_in_position(int card, int motor, int polls);
enum { MCCSIM_UPLOAD_OK = 0, MCCSIM_UPLOAD_FAIL, MCCSIM_UPLOAD_EMPTY, MCCSIM_UPLOAD_POISON };
MCCDLL_API int mccsim_fault_upload(int card, int mode);
MCCDLL_API int mccsim_fault_download(int card, int result);
MCCDLL_API int mccsim_fault_corfile(int card, int result);
// The I<m>13 and I<m>14 queries of that motor fail (no reply) that many times.
MCCDLL_API int mccsim_fault_soft_limit_query(int card, int motor, int times);
// The calls on the card whose text matches pattern (as the faults' patterns;
// "*" every call) wait, without an answer, until released (a null or empty
// pattern) or until the card's time-out has passed, then failing as a
// silent card does.
MCCDLL_API int mccsim_hold_replies(int card, const char *pattern);
// The calls on the card waiting in mccsim_hold_replies now.
MCCDLL_API int mccsim_held_calls(int card);
MCCDLL_API int mccsim_fault_clear(int card);

#ifdef __cplusplus
}
#endif
