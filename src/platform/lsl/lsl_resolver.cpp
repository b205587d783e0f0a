// Resolvers of our Lab Streaming Layer layer: the continuous resolver with its background
// query waves, and the one-shot resolve.
#ifndef VEYRA_HAVE_REAL_LSL
#include "lsl_internal.h"

namespace lslimpl {

class ContinuousResolver
{
public:
    ContinuousResolver(const std::string &query, double forgetAfter)
        : m_discovery(query), m_forgetAfter(forgetAfter)
    {
        // The worker lambda captures this and runs until the destructor sets m_stop, so the object
        // must not be moved or copied while the thread is alive.
        m_thread = std::thread([this] {
            const Config &c = config();
            // Each cycle waits half a second longer than the configured resolve interval; for
            // example, an interval of 0.5 gives one wave per 1.0 s of listening.
            double interval = c.continuousResolveInterval + 0.5;
            while (!m_stop) {
                m_discovery.sendWave();
                // listen is given both a deadline and the stop flag; the destructor's join waits
                // until this call returns.
                m_discovery.listen(nowSeconds() + interval, &m_stop);
            }
        });
    }
    // Setting m_stop before join is required, otherwise the loop never ends and join blocks
    // forever.
    ~ContinuousResolver()
    {
        m_stop = true;
        m_thread.join();
    }
    // Delegates to Discovery, passing the forget window so that the caller needs no lock of its
    // own here.
    std::vector<Resolved> results() const { return m_discovery.results(m_forgetAfter); }

private:
    Discovery m_discovery;
    double m_forgetAfter;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Every query is narrowed to the configured session; with session id abc and rest type='EEG' the
// result is session_id='abc' and type='EEG'.
std::string sessionQuery(const std::string &rest)
{
    std::string q = "session_id='" + config().sessionId + "'";
    if (!rest.empty())
        q += " and " + rest;
    return q;
}

} // namespace lslimpl

using namespace lslimpl;

namespace {
ContinuousResolver *R(lsl_continuous_resolver r) { return reinterpret_cast<ContinuousResolver *>(r); }
// Any std::exception thrown by the constructor (thread start or Discovery setup) is stored with
// setLastError, and null is returned instead of propagating across the C boundary.
lsl_continuous_resolver create(const std::string &query, double forgetAfter)
{
    try {
        return reinterpret_cast<lsl_continuous_resolver>(new ContinuousResolver(query, forgetAfter));
    } catch (const std::exception &e) {
        setLastError(e.what());
        return nullptr;
    }
}
} // namespace

extern "C" {

lsl_continuous_resolver lsl_create_continuous_resolver(double forget_after)
{
    return create(sessionQuery(std::string()), forget_after);
}

lsl_continuous_resolver lsl_create_continuous_resolver_byprop(const char *prop, const char *value, double forget_after)
{
    // Null arguments return null without setting the last error text.
    if (!prop || !value)
        return nullptr;
    // The value is inserted between single quotes exactly as given.
    return create(sessionQuery(std::string(prop) + "='" + value + "'"), forget_after);
}

lsl_continuous_resolver lsl_create_continuous_resolver_bypred(const char *pred, double forget_after)
{
    if (!pred)
        return nullptr;
    return create(sessionQuery(pred), forget_after);
}

// Each returned handle is a new heap StreamInfo owned by the caller, to be freed with
// lsl_destroy_streaminfo; results beyond buffer_elements are dropped, and the return value is the
// count written.
int32_t lsl_resolver_results(lsl_continuous_resolver res, lsl_streaminfo *buffer, uint32_t buffer_elements)
{
    if (!res || !buffer)
        return lsl_argument_error;
    std::vector<Resolved> found = R(res)->results();
    uint32_t n = 0;
    for (const Resolved &r : found) {
        if (n >= buffer_elements)
            break;
        buffer[n++] = reinterpret_cast<lsl_streaminfo>(new StreamInfo(r.info));
    }
    return static_cast<int32_t>(n);
}

// Deleting joins the worker thread, so this call can block for up to one listen cycle.
void lsl_destroy_continuous_resolver(lsl_continuous_resolver res) { delete R(res); }

// A one-shot resolve runs waves on the calling thread until enough streams are found or the
// timeout passes, then fills the buffer the same way as lsl_resolver_results.
int32_t lsl_resolve_byprop(lsl_streaminfo *buffer, uint32_t buffer_elements, const char *prop, const char *value,
                           int32_t minimum, double timeout)
{
    if (!buffer || !prop || !value)
        return lsl_argument_error;
    Discovery d(sessionQuery(std::string(prop) + "='" + value + "'"));
    const Config &c = config();
    // The timeout is capped at 1e7 seconds; with a timeout of zero or less the loop never runs and
    // no wave is sent.
    double end = nowSeconds() + std::min(timeout, 1e7);
    while (nowSeconds() < end) {
        d.sendWave();
        // Each listen is bounded by the multicast round-trip setting, but never past the overall
        // deadline.
        d.listen(std::min(end, nowSeconds() + c.multicastMinRTT));
        // A minimum below 1 is treated as 1: minimum 0 stops after the first wave that yields any
        // stream, while minimum 3 keeps sending waves until three are found.
        if (static_cast<int32_t>(d.results(0).size()) >= std::max(1, minimum))
            break;
    }
    std::vector<Resolved> found = d.results(0);
    uint32_t n = 0;
    for (const Resolved &r : found) {
        if (n >= buffer_elements)
            break;
        buffer[n++] = reinterpret_cast<lsl_streaminfo>(new StreamInfo(r.info));
    }
    return static_cast<int32_t>(n);
}

} // extern "C"
#endif
