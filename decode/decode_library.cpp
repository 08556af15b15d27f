/*
 * Binds the plugin's C functions to the C++ types callers use. LoadedLocked runs the search once
 * and TryLoad fills g_plugin. After that, ListDecoders and DecodeSession call through the stored
 * function pointers. Results come back through two callbacks, CollectDecoder and PassAnnotation,
 * which copy the plugin's borrowed C strings into std::string while the call is still running. A
 * session's own calls do not check for the plugin again, because Open hands out a session only
 * after loading it.
 */
#include "decode/decode_library.h"

#include "decode/decode_plugin_api.h"
#include "platform/plugin_path.h"

#include <QLibrary>
#include <QString>
#include <mutex>

namespace decode {

namespace {

// Size of the stack buffer for the plugin's message; the plugin cuts longer text to 1023
// characters and a terminator.
constexpr std::size_t kErrorSize = 1024;

// A set library means the plugin is usable. With tried set and library null, the search failed and
// failure holds the reason. The function pointers prove nothing by themselves, since a refused
// candidate can leave some of them set.
struct Plugin {
    std::vector<std::filesystem::path> candidates;
    bool tried = false;
    std::string failure; // why it is not there, once tried
    std::unique_ptr<QLibrary> library;
    decltype(&zt_decode_api_version) apiVersion = nullptr;
    decltype(&zt_decode_list) list = nullptr;
    decltype(&zt_decode_session_new) sessionNew = nullptr;
    decltype(&zt_decode_session_send) sessionSend = nullptr;
    decltype(&zt_decode_session_free) sessionFree = nullptr;
};

// The one lock for the plugin's state and every call into it.
std::mutex g_lock;
Plugin g_plugin;

// The pointer type comes from the plugin header through decltype, but the name is plain text, so
// the two must be kept in step by hand.
template <typename Function> bool Resolve(QLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}

// Called with g_lock held, through LoadedLocked, since it writes g_plugin. The path goes over as
// UTF-16, so names outside ASCII survive.
bool TryLoad(const std::filesystem::path& path, std::string& why) {
    auto library = std::make_unique<QLibrary>(QString::fromStdU16String(path.u16string()));
    if (!library->load()) {
        why = library->errorString().toStdString();
        return false;
    }
    Plugin& p = g_plugin;
    // The order matters: the version function is called last, when the short-circuit has proved
    // that it and the other four resolved.
    if (!Resolve(*library, "zt_decode_api_version", p.apiVersion) ||
        !Resolve(*library, "zt_decode_list", p.list) ||
        !Resolve(*library, "zt_decode_session_new", p.sessionNew) ||
        !Resolve(*library, "zt_decode_session_send", p.sessionSend) ||
        !Resolve(*library, "zt_decode_session_free", p.sessionFree) ||
        p.apiVersion() != ZT_DECODE_API_VERSION) {
        why = path.string() + " is not this program's decoding plugin";
        return false;
    }
    // Stored only after the checks above, because a non-null library is what LoadedLocked reports
    // as loaded.
    p.library = std::move(library);
    return true;
}

// Under g_lock.
bool LoadedLocked(std::string& why) {
    Plugin& p = g_plugin;
    // tried is set before the search, so a failure is remembered and later calls return its reason
    // without searching the disk again.
    if (!p.tried) {
        p.tried = true;
        const platform::PluginSearch search = platform::LoadFirstPlugin(p.candidates, TryLoad);
        if (!search.loaded)
            p.failure = search.found ? "protocol decoding is not available: " + search.lastReason
                                     : "protocol decoding is not available: the decoding plugin "
                                       "(libsigrokdecode) is not installed";
    }
    why = p.failure;
    return p.library != nullptr;
}

// Runs inside the plugin's list call, once for each decoder. The strings are built straight from
// the pointers, so none may be null.
void CollectDecoder(const ZtDecoderInfo* info, void* context) {
    auto& decoders = *static_cast<std::vector<DecoderInfo>*>(context);
    DecoderInfo decoder{info->id,
                        info->name,
                        info->longname,
                        info->desc,
                        info->channels,
                        info->optionalChannels,
                        {},
                        {},
                        {}};
    // The arrays arrive as pointer and count; a null pointer with count 0 gives an empty vector.
    decoder.inputs.assign(info->inputs, info->inputs + info->inputCount);
    decoder.outputs.assign(info->outputs, info->outputs + info->outputCount);
    for (std::size_t k = 0; k < info->optionCount; ++k) {
        const ZtDecoderOptionInfo& option = info->options[k];
        decoder.options.push_back({option.id,
                                   option.desc,
                                   option.defaultValue,
                                   option.type,
                                   {option.values, option.values + option.valueCount}});
    }
    decoders.push_back(std::move(decoder));
}

// The sink runs while the plugin call that produced the annotation holds g_lock. It must not list
// decoders, send, or open or destroy a session, as the mutex is not recursive.
void PassAnnotation(const ZtDecodeAnnotation* given, void* context) {
    const auto& sink = *static_cast<const DecodeSession::Sink*>(context);
    sink(Annotation{given->start, given->end, given->decoder, given->row, given->text,
                    given->shortest, given->annotationClass});
}

} // namespace

std::vector<std::filesystem::path> PluginCandidates(const std::filesystem::path& programFolder) {
    return platform::PluginCandidates(programFolder, "zt_decode_plugin");
}

void SetPluginCandidates(std::vector<std::filesystem::path> candidates) {
    const std::lock_guard lock(g_lock);
    g_plugin.candidates = std::move(candidates);
    if (!g_plugin.library)
        g_plugin.tried = false; // a missing plugin is looked for again where now named
}

bool PluginAvailable(std::string& why) {
    const std::lock_guard lock(g_lock);
    return LoadedLocked(why);
}

bool ListDecoders(std::vector<DecoderInfo>& decoders, std::string& why) {
    const std::lock_guard lock(g_lock);
    if (!LoadedLocked(why))
        return false;
    char error[kErrorSize] = {};
    // Cleared only once the plugin is loaded, so a missing plugin leaves the caller's list as it
    // was.
    decoders.clear();
    if (g_plugin.list(CollectDecoder, &decoders, error, sizeof error) != 0) {
        why = error;
        return false;
    }
    return true;
}

std::unique_ptr<DecodeSession> DecodeSession::Open(const std::vector<DecoderStage>& stages,
                                                   uint64_t sampleRate, Sink sink,
                                                   std::string& why) {
    const std::lock_guard lock(g_lock);
    if (!LoadedLocked(why))
        return nullptr;
    // Holds the C option arrays that plain points into. A stage's array is filled completely
    // before its data() is taken, as a later push_back could move it. The strings stay in stages,
    // which outlives the call.
    std::vector<std::vector<ZtDecodeOption>> options(stages.size());
    std::vector<ZtDecodeStage> plain;
    for (std::size_t k = 0; k < stages.size(); ++k) {
        for (const auto& [key, value] : stages[k].options)
            options[k].push_back({key.c_str(), value.c_str()});
        plain.push_back({stages[k].decoder.c_str(), options[k].data(), options[k].size()});
    }
    std::unique_ptr<DecodeSession> session(new DecodeSession);
    // The plugin keeps the address of m_sink, so the sink must be in place before the call and the
    // session must stay at one address; it lives on the heap and cannot be copied.
    session->m_sink = std::move(sink);
    char error[kErrorSize] = {};
    if (g_plugin.sessionNew(plain.data(), plain.size(), sampleRate, PassAnnotation,
                            &session->m_sink, &session->m_pHandle, error, sizeof error) != 0) {
        why = error;
        return nullptr;
    }
    return session;
}

DecodeSession::~DecodeSession() {
    if (!m_pHandle)
        return; // never opened (and Open still holds the lock)
    const std::lock_guard lock(g_lock);
    // m_sink is destroyed only after this body ends, so it is still valid for a callback made
    // during the free.
    g_plugin.sessionFree(m_pHandle);
}

bool DecodeSession::Send(uint64_t start, std::span<const uint8_t> samples, std::string& why) {
    const std::lock_guard lock(g_lock);
    char error[kErrorSize] = {};
    if (g_plugin.sessionSend(m_pHandle, start, samples.data(), samples.size(), error,
                             sizeof error) != 0) {
        why = error;
        return false;
    }
    return true;
}

} // namespace decode
