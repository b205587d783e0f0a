/*
 * Declares the C interface the program calls for LSL streams: opaque handles for stream
 * descriptions, outlets, inlets, description nodes and continuous resolvers, plus the format and
 * error enumerations. Functions create, query and destroy each kind of handle.
 */
#pragma once
// Our Lab Streaming Layer layer: the subset of liblsl's C interface that the program
// uses, with liblsl's names and signatures, so a real liblsl can take its place.
// Behind it sits our own implementation of the LSL network protocol (discovery over
// UDP, the TCP data protocol 1.10, time correction); see lsl_internal.h.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Passed as nominal_srate for a stream without a fixed sampling rate.
#define LSL_IRREGULAR_RATE 0.0
// Passed as a push timestamp to have the time deduced from the preceding sample and the nominal
// rate.
#define LSL_DEDUCED_TIMESTAMP -1.0
// A timeout meaning to wait without a practical limit.
#define LSL_FOREVER 32000000.0
// For size arguments, leaves the choice to the stream.
#define LSL_NO_PREFERENCE 0

// The numeric values match liblsl's, so code built against either sees the same format numbers.
typedef enum {
    cft_undefined = 0,
    cft_float32 = 1,
    cft_double64 = 2,
    cft_string = 3,
    cft_int32 = 4,
    cft_int16 = 5,
    cft_int8 = 6,
    cft_int64 = 7
} lsl_channel_format_t;

// Zero is success and every failure is negative; functions with an ec argument write one of these
// codes there.
typedef enum {
    lsl_no_error = 0,
    lsl_timeout_error = -1,
    lsl_lost_error = -2,
    lsl_argument_error = -3,
    lsl_internal_error = -4
} lsl_error_code_t;

// Only the default transport is declared.
typedef enum { transp_default = 0 } lsl_transport_options_t;

// Opaque handles: callers only pass the pointers back and never see the structs.
typedef struct lsl_streaminfo_struct_ *lsl_streaminfo;
typedef struct lsl_outlet_struct_ *lsl_outlet;
typedef struct lsl_inlet_struct_ *lsl_inlet;
typedef struct lsl_xml_ptr_struct_ *lsl_xml_ptr;
typedef struct lsl_continuous_resolver_ *lsl_continuous_resolver;

// The local monotonic clock in seconds (arbitrary origin, never goes back).
double lsl_local_clock(void);
const char *lsl_last_error(void);

// Stream descriptions.
lsl_streaminfo lsl_create_streaminfo(const char *name, const char *type, int32_t channel_count,
                                     double nominal_srate, lsl_channel_format_t channel_format,
                                     const char *source_id);
// The copy is a separate handle and needs its own lsl_destroy_streaminfo.
lsl_streaminfo lsl_copy_streaminfo(lsl_streaminfo info);
void lsl_destroy_streaminfo(lsl_streaminfo info);
// The strings returned belong to the description and must not be freed.
const char *lsl_get_name(lsl_streaminfo info);
const char *lsl_get_type(lsl_streaminfo info);
int32_t lsl_get_channel_count(lsl_streaminfo info);
double lsl_get_nominal_srate(lsl_streaminfo info);
lsl_channel_format_t lsl_get_channel_format(lsl_streaminfo info);
const char *lsl_get_source_id(lsl_streaminfo info);
int32_t lsl_get_version(lsl_streaminfo info);
double lsl_get_created_at(lsl_streaminfo info);
const char *lsl_get_uid(lsl_streaminfo info);
const char *lsl_get_session_id(lsl_streaminfo info);
const char *lsl_get_hostname(lsl_streaminfo info);
lsl_xml_ptr lsl_get_desc(lsl_streaminfo info);
// The whole description as XML text; free it with lsl_destroy_string.
char *lsl_get_xml(lsl_streaminfo info);
void lsl_destroy_string(char *s);

// The free-form description tree.
lsl_xml_ptr lsl_append_child(lsl_xml_ptr e, const char *name);
// Adds a named child that holds a text value.
lsl_xml_ptr lsl_append_child_value(lsl_xml_ptr e, const char *name, const char *value);
lsl_xml_ptr lsl_first_child(lsl_xml_ptr e);
lsl_xml_ptr lsl_last_child(lsl_xml_ptr e);
lsl_xml_ptr lsl_next_sibling(lsl_xml_ptr e);
// The _n variants select the element by its name.
lsl_xml_ptr lsl_next_sibling_n(lsl_xml_ptr e, const char *name);
lsl_xml_ptr lsl_parent(lsl_xml_ptr e);
lsl_xml_ptr lsl_child(lsl_xml_ptr e, const char *name);
// Nonzero for a null node, such as lsl_child's result for an absent name, so navigation can be
// chained and checked once.
int32_t lsl_empty(lsl_xml_ptr e);
const char *lsl_name(lsl_xml_ptr e);
const char *lsl_value(lsl_xml_ptr e);
const char *lsl_child_value(lsl_xml_ptr e);
const char *lsl_child_value_n(lsl_xml_ptr e, const char *name);

// Outlets.
lsl_outlet lsl_create_outlet(lsl_streaminfo info, int32_t chunk_size, int32_t max_buffered);
void lsl_destroy_outlet(lsl_outlet out);
// Nonzero while at least one consumer is connected, letting a producer skip pushes that nobody
// reads.
int32_t lsl_have_consumers(lsl_outlet out);
// Each push takes one value per channel in the matching format and returns an lsl_error_code_t.
int32_t lsl_push_sample_ft(lsl_outlet out, const float *data, double timestamp);
int32_t lsl_push_sample_dt(lsl_outlet out, const double *data, double timestamp);
int32_t lsl_push_sample_it(lsl_outlet out, const int32_t *data, double timestamp);
int32_t lsl_push_sample_strt(lsl_outlet out, const char **data, double timestamp);
lsl_streaminfo lsl_get_info(lsl_outlet out);

// Continuous resolvers.
lsl_continuous_resolver lsl_create_continuous_resolver(double forget_after);
lsl_continuous_resolver lsl_create_continuous_resolver_byprop(const char *prop, const char *value,
                                                              double forget_after);
lsl_continuous_resolver lsl_create_continuous_resolver_bypred(const char *pred, double forget_after);
// Fills at most buffer_elements handles and returns their count; each handle is then the caller's
// to destroy.
int32_t lsl_resolver_results(lsl_continuous_resolver res, lsl_streaminfo *buffer, uint32_t buffer_elements);
void lsl_destroy_continuous_resolver(lsl_continuous_resolver res);
// Waits up to timeout seconds for at least minimum matching streams.
int32_t lsl_resolve_byprop(lsl_streaminfo *buffer, uint32_t buffer_elements, const char *prop,
                           const char *value, int32_t minimum, double timeout);

// Inlets.
lsl_inlet lsl_create_inlet(lsl_streaminfo info, int32_t max_buflen, int32_t max_chunklen, int32_t recover);
void lsl_destroy_inlet(lsl_inlet in);
lsl_streaminfo lsl_get_fullinfo(lsl_inlet in, double timeout, int32_t *ec);
void lsl_open_stream(lsl_inlet in, double timeout, int32_t *ec);
void lsl_close_stream(lsl_inlet in);
// The offset in seconds to add to a remote timestamp to express it in lsl_local_clock time.
double lsl_time_correction(lsl_inlet in, double timeout, int32_t *ec);
// Each pull returns the sample's timestamp, or 0.0 when no sample arrived within timeout, and
// writes the error code to ec.
double lsl_pull_sample_f(lsl_inlet in, float *buffer, int32_t buffer_elements, double timeout, int32_t *ec);
double lsl_pull_sample_d(lsl_inlet in, double *buffer, int32_t buffer_elements, double timeout, int32_t *ec);
double lsl_pull_sample_l(lsl_inlet in, int64_t *buffer, int32_t buffer_elements, double timeout, int32_t *ec);
double lsl_pull_sample_i(lsl_inlet in, int32_t *buffer, int32_t buffer_elements, double timeout, int32_t *ec);
double lsl_pull_sample_s(lsl_inlet in, int16_t *buffer, int32_t buffer_elements, double timeout, int32_t *ec);
double lsl_pull_sample_c(lsl_inlet in, char *buffer, int32_t buffer_elements, double timeout, int32_t *ec);
// Text samples: each element is a new string, freed with lsl_destroy_string.
double lsl_pull_sample_str(lsl_inlet in, char **buffer, int32_t buffer_elements, double timeout, int32_t *ec);
// The number of samples already received and waiting to be pulled.
uint32_t lsl_samples_available(lsl_inlet in);

#ifdef __cplusplus
}
#endif
