/*
 * Maps the C handles onto owning C++ objects. stream_info shares one streaminfo handle through a
 * shared_ptr whose deleter is lsl_destroy_streaminfo. stream_outlet, continuous_resolver and
 * stream_inlet each own one raw handle, can only be moved, and free that handle in their
 * destructor. Negative status codes from the C calls become exceptions in check_error, so callers
 * see timeouts and lost streams as timeout_error and lost_error. Resolvers return streaminfo
 * handles, and each one is wrapped in a stream_info that then owns it; an inlet opened from a
 * stream_info keeps that stream's channel count for the vector overloads of pull_sample.
 */
#pragma once
// C++ interface of our Lab Streaming Layer layer (namespace lsl), with liblsl's names and
// signatures: thin inline wrappers over the C functions of lsl_c.h.

#include "lsl_c.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lsl {

// A nominal rate of 0 marks a stream without a fixed sample rate.
const double IRREGULAR_RATE = 0.0;
const double DEDUCED_TIMESTAMP = -1.0;
// Stands for an unbounded wait; the inlet layer caps every wait at 1e7 seconds anyway.
const double FOREVER = 32000000.0;

// Values are cast directly to and from lsl_channel_format_t, so each number must match the C
// enumeration's value for the same format.
enum channel_format_t {
    cf_float32 = 1,
    cf_double64 = 2,
    cf_string = 3,
    cf_int32 = 4,
    cf_int16 = 5,
    cf_int8 = 6,
    cf_int64 = 7,
    cf_undefined = 0
};

class timeout_error : public std::runtime_error
{
public:
    explicit timeout_error(const std::string &msg) : std::runtime_error(msg) {}
};

class lost_error : public std::runtime_error
{
public:
    explicit lost_error(const std::string &msg) : std::runtime_error(msg) {}
};

// Non-negative codes pass through unchanged, so counts such as the number of resolved streams come
// back as the result. A negative code becomes the exception matching it, and any other negative
// code carries the text of lsl_last_error.
inline int32_t check_error(int32_t ec)
{
    if (ec < 0) {
        switch (ec) {
        case lsl_timeout_error: throw timeout_error("The operation failed due to a timeout.");
        case lsl_lost_error: throw lost_error("The stream has been lost.");
        case lsl_argument_error: throw std::invalid_argument("An argument was incorrectly specified.");
        default: throw std::runtime_error(lsl_last_error());
        }
    }
    return ec;
}

inline double local_clock() { return lsl_local_clock(); }

// Non-owning view of an XML node: copying it copies only the handle, and every navigation call
// returns another view. A default-constructed element holds a null handle.
class xml_element
{
public:
    xml_element(lsl_xml_ptr obj = nullptr) : obj(obj) {}
    xml_element first_child() const { return lsl_first_child(obj); }
    xml_element last_child() const { return lsl_last_child(obj); }
    xml_element next_sibling() const { return lsl_next_sibling(obj); }
    xml_element next_sibling(const std::string &name) const { return lsl_next_sibling_n(obj, name.c_str()); }
    xml_element parent() const { return lsl_parent(obj); }
    xml_element child(const std::string &name) const { return lsl_child(obj, name.c_str()); }
    bool empty() const { return lsl_empty(obj) != 0; }
    const char *name() const { return lsl_name(obj); }
    const char *value() const { return lsl_value(obj); }
    const char *child_value() const { return lsl_child_value(obj); }
    const char *child_value(const std::string &name) const { return lsl_child_value_n(obj, name.c_str()); }
    xml_element append_child(const std::string &name) { return lsl_append_child(obj, name.c_str()); }
    xml_element append_child_value(const std::string &name, const std::string &value)
    {
        return lsl_append_child_value(obj, name.c_str(), value.c_str());
    }

private:
    lsl_xml_ptr obj;
};

class stream_info
{
public:
    // Throws invalid_argument with the C layer's last error text when creation returns a null
    // handle.
    stream_info(const std::string &name, const std::string &type, int32_t channel_count = 1,
                double nominal_srate = IRREGULAR_RATE, channel_format_t channel_format = cf_float32,
                const std::string &source_id = std::string())
        : obj(lsl_create_streaminfo(name.c_str(), type.c_str(), channel_count, nominal_srate,
                                    static_cast<lsl_channel_format_t>(channel_format), source_id.c_str()),
              &lsl_destroy_streaminfo)
    {
        if (!obj)
            throw std::invalid_argument(lsl_last_error());
    }
    // Delegates with zero channels, zero rate and an undefined format, so it goes through the same
    // creation call and null check.
    stream_info() : stream_info("untitled", "", 0, 0, cf_undefined, "") {}
    // Takes ownership of a handle from the C interface.
    explicit stream_info(lsl_streaminfo handle) : obj(handle, &lsl_destroy_streaminfo)
    {
        if (!obj)
            throw std::invalid_argument(lsl_last_error());
    }

    // Copies of a stream_info share one handle; clone instead wraps the handle returned by
    // lsl_copy_streaminfo, so the result has a handle of its own.
    stream_info clone() const { return stream_info(lsl_copy_streaminfo(obj.get())); }

    std::string name() const { return lsl_get_name(obj.get()); }
    std::string type() const { return lsl_get_type(obj.get()); }
    int32_t channel_count() const { return lsl_get_channel_count(obj.get()); }
    double nominal_srate() const { return lsl_get_nominal_srate(obj.get()); }
    channel_format_t channel_format() const
    {
        return static_cast<channel_format_t>(lsl_get_channel_format(obj.get()));
    }
    std::string source_id() const { return lsl_get_source_id(obj.get()); }
    int32_t version() const { return lsl_get_version(obj.get()); }
    double created_at() const { return lsl_get_created_at(obj.get()); }
    std::string uid() const { return lsl_get_uid(obj.get()); }
    std::string session_id() const { return lsl_get_session_id(obj.get()); }
    std::string hostname() const { return lsl_get_hostname(obj.get()); }
    xml_element desc() { return lsl_get_desc(obj.get()); }
    std::string as_xml() const
    {
        // The C call returns an allocated string, which is copied into result and then released; a
        // null return gives an empty string.
        char *text = lsl_get_xml(obj.get());
        std::string result(text ? text : "");
        lsl_destroy_string(text);
        return result;
    }

    lsl_streaminfo handle() const { return obj.get(); }

private:
    // Shared so that a stream_info can be copied cheaply; the deleter runs when the last copy is
    // destroyed.
    std::shared_ptr<lsl_streaminfo_struct_> obj;
};

class stream_outlet
{
public:
    // flags is accepted but not passed to the C layer. A null handle from creation throws
    // runtime_error with the last error text.
    stream_outlet(const stream_info &info, int32_t chunk_size = 0, int32_t max_buffered = 360,
                  lsl_transport_options_t flags = transp_default)
        : obj(lsl_create_outlet(info.handle(), chunk_size, max_buffered))
    {
        (void)flags;
        if (!obj)
            throw std::runtime_error(lsl_last_error());
    }
    ~stream_outlet()
    {
        if (obj)
            lsl_destroy_outlet(obj);
    }
    // The moved-from outlet is left with a null handle, which its destructor skips.
    stream_outlet(stream_outlet &&other) noexcept : obj(other.obj) { other.obj = nullptr; }
    stream_outlet &operator=(stream_outlet &&other) noexcept
    {
        // Swapping hands this object's old handle to other, whose destructor then frees it.
        std::swap(obj, other.obj);
        return *this;
    }
    stream_outlet(const stream_outlet &) = delete;
    stream_outlet &operator=(const stream_outlet &) = delete;

    // pushthrough is ignored; a negative status from the C call is thrown by check_error.
    void push_sample(const float *data, double timestamp = 0.0, bool pushthrough = true)
    {
        (void)pushthrough;
        check_error(lsl_push_sample_ft(obj, data, timestamp));
    }
    void push_sample(const double *data, double timestamp = 0.0, bool pushthrough = true)
    {
        (void)pushthrough;
        check_error(lsl_push_sample_dt(obj, data, timestamp));
    }
    void push_sample(const int32_t *data, double timestamp = 0.0, bool pushthrough = true)
    {
        (void)pushthrough;
        check_error(lsl_push_sample_it(obj, data, timestamp));
    }
    void push_sample(const std::vector<std::string> &data, double timestamp = 0.0, bool pushthrough = true)
    {
        (void)pushthrough;
        // The pointers borrow the strings' own buffers, so they are valid only while data stays
        // unchanged during the call.
        std::vector<const char *> ptrs;
        for (const std::string &s : data)
            ptrs.push_back(s.c_str());
        check_error(lsl_push_sample_strt(obj, ptrs.data(), timestamp));
    }
    bool have_consumers() { return lsl_have_consumers(obj) != 0; }
    // Wraps the handle from lsl_get_info, so the returned stream_info owns it and later destroys
    // it.
    stream_info info() const { return stream_info(lsl_get_info(obj)); }

private:
    lsl_outlet obj;
};

class continuous_resolver
{
public:
    // Each constructor calls check, which throws runtime_error when the C layer returns no handle.
    explicit continuous_resolver(double forget_after = 5.0)
        : obj(lsl_create_continuous_resolver(forget_after)) { check(); }
    continuous_resolver(const std::string &prop, const std::string &value, double forget_after = 5.0)
        : obj(lsl_create_continuous_resolver_byprop(prop.c_str(), value.c_str(), forget_after)) { check(); }
    explicit continuous_resolver(const std::string &pred, double forget_after = 5.0)
        : obj(lsl_create_continuous_resolver_bypred(pred.c_str(), forget_after)) { check(); }
    ~continuous_resolver()
    {
        if (obj)
            lsl_destroy_continuous_resolver(obj);
    }
    continuous_resolver(continuous_resolver &&other) noexcept : obj(other.obj) { other.obj = nullptr; }
    continuous_resolver &operator=(continuous_resolver &&other) noexcept
    {
        std::swap(obj, other.obj);
        return *this;
    }
    continuous_resolver(const continuous_resolver &) = delete;
    continuous_resolver &operator=(const continuous_resolver &) = delete;

    // Collects at most 1024 streams per call. check_error either passes the count through or
    // throws, and each returned handle is owned by the stream_info built from it.
    std::vector<stream_info> results()
    {
        lsl_streaminfo buffer[1024];
        int32_t n = check_error(lsl_resolver_results(obj, buffer, 1024));
        std::vector<stream_info> result;
        for (int32_t k = 0; k < n; k++)
            result.emplace_back(buffer[k]);
        return result;
    }

private:
    void check()
    {
        if (!obj)
            throw std::runtime_error(lsl_last_error());
    }
    lsl_continuous_resolver obj;
};

// minimum and timeout go straight to lsl_resolve_byprop; at most 1024 results are wrapped, and
// each stream_info owns its handle.
inline std::vector<stream_info> resolve_stream(const std::string &prop, const std::string &value,
                                               int32_t minimum = 1, double timeout = FOREVER)
{
    lsl_streaminfo buffer[1024];
    int32_t n = check_error(lsl_resolve_byprop(buffer, 1024, prop.c_str(), value.c_str(), minimum, timeout));
    std::vector<stream_info> result;
    for (int32_t k = 0; k < n; k++)
        result.emplace_back(buffer[k]);
    return result;
}

class stream_inlet
{
public:
    // Unlike the other wrappers, this constructor does not throw on a null handle; the failure
    // surfaces as runtime_error from handle() on first use. channel_count is read from info here
    // and sizes every vector pull.
    stream_inlet(const stream_info &info, int32_t max_buflen = 360, int32_t max_chunklen = 0,
                 bool recover = true, lsl_transport_options_t flags = transp_default)
        : channel_count(info.channel_count()),
          obj(lsl_create_inlet(info.handle(), max_buflen, max_chunklen, recover ? 1 : 0))
    {
        (void)flags;
    }
    ~stream_inlet()
    {
        if (obj)
            lsl_destroy_inlet(obj);
    }
    // The moved-from inlet keeps a null handle, so its destructor frees nothing.
    stream_inlet(stream_inlet &&other) noexcept : channel_count(other.channel_count), obj(other.obj)
    {
        other.obj = nullptr;
    }
    // Swaps the channel count together with the handle, so the count keeps matching the stream
    // that the handle reads.
    stream_inlet &operator=(stream_inlet &&other) noexcept
    {
        std::swap(obj, other.obj);
        std::swap(channel_count, other.channel_count);
        return *this;
    }
    stream_inlet(const stream_inlet &) = delete;
    stream_inlet &operator=(const stream_inlet &) = delete;

    // The error code is thrown before res, which is null on failure, could reach the stream_info
    // constructor.
    stream_info info(double timeout = FOREVER)
    {
        int32_t ec = 0;
        lsl_streaminfo res = lsl_get_fullinfo(handle(), timeout, &ec);
        check_error(ec);
        return stream_info(res);
    }
    // Starts receiving if the inlet is not already receiving, then waits up to timeout for the
    // connection; a timeout or a lost stream is thrown.
    void open_stream(double timeout = FOREVER)
    {
        int32_t ec = 0;
        lsl_open_stream(handle(), timeout, &ec);
        check_error(ec);
    }
    void close_stream() { lsl_close_stream(handle()); }
    // Returns the value to add to the stream's timestamps to map them onto local_clock.
    double time_correction(double timeout = FOREVER)
    {
        int32_t ec = 0;
        double res = lsl_time_correction(handle(), timeout, &ec);
        check_error(ec);
        return res;
    }

// Defines both overloads for one element type. The pointer form needs buffer_elements equal to the
// stream's channel count, or the C layer reports an argument error. The vector form resizes the
// vector to channel_count first. Both return the sample's timestamp, or 0.0 when the wait ended
// without a sample.
#define VEYRA_LSL_PULL(T, fn)                                                          \
    double pull_sample(T *buffer, int32_t buffer_elements, double timeout = FOREVER)  \
    {                                                                                  \
        int32_t ec = 0;                                                                \
        double res = fn(handle(), buffer, buffer_elements, timeout, &ec);              \
        check_error(ec);                                                               \
        return res;                                                                    \
    }                                                                                  \
    double pull_sample(std::vector<T> &sample, double timeout = FOREVER)              \
    {                                                                                  \
        sample.resize(channel_count);                                                  \
        return pull_sample(sample.data(), channel_count, timeout);                     \
    }
    VEYRA_LSL_PULL(float, lsl_pull_sample_f)
    VEYRA_LSL_PULL(double, lsl_pull_sample_d)
    VEYRA_LSL_PULL(int64_t, lsl_pull_sample_l)
    VEYRA_LSL_PULL(int32_t, lsl_pull_sample_i)
    VEYRA_LSL_PULL(int16_t, lsl_pull_sample_s)
    VEYRA_LSL_PULL(char, lsl_pull_sample_c)
#undef VEYRA_LSL_PULL

    double pull_sample(std::string *buffer, int32_t buffer_elements, double timeout = FOREVER)
    {
        if (buffer_elements < 0)
            throw std::invalid_argument("negative buffer size");
        // All slots start null, so a slot that the C call leaves unset is copied as an empty
        // string.
        std::vector<char *> ptrs(static_cast<size_t>(buffer_elements) + 1, nullptr);
        int32_t ec = 0;
        double res = lsl_pull_sample_str(handle(), ptrs.data(), buffer_elements, timeout, &ec);
        check_error(ec);
        // A zero timestamp means no sample arrived; the C call then allocated no strings, and
        // buffer is left as it was.
        if (res != 0.0) {
            for (int32_t k = 0; k < buffer_elements; k++) {
                buffer[k] = ptrs[k] ? ptrs[k] : "";
                // Each string is released right after it is copied, because the C call allocated
                // it for the caller.
                lsl_destroy_string(ptrs[k]);
            }
        }
        return res;
    }
    double pull_sample(std::vector<std::string> &sample, double timeout = FOREVER)
    {
        // Resizing to the cached channel count makes the C layer's count check pass.
        sample.resize(channel_count);
        return pull_sample(sample.data(), channel_count, timeout);
    }
    std::size_t samples_available() { return lsl_samples_available(handle()); }

private:
    // Every operation goes through here, so an inlet whose creation failed throws on use instead
    // of passing a null handle to the C layer.
    lsl_inlet handle()
    {
        if (!obj)
            throw std::runtime_error("The inlet could not be created.");
        return obj;
    }
    // Taken from the stream_info given at construction; it is not refreshed afterwards.
    int32_t channel_count;
    lsl_inlet obj;
};

} // namespace lsl
