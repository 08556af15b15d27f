// The decoding plugin: the C interface of decode_plugin_api.h over the
// protocol decoder library. Built as a module of its own and loaded by the
// program on first use.

#include "decode/decode_plugin_api.h"

#include <Python.h>
#include <libsigrokdecode/libsigrokdecode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The library's last complaint, for the caller's error text: its own words.
std::string g_lastMessage;
// Set only after srd_init succeeds, so a failed start is tried again at the next call.
bool g_initialised = false;

int KeepMessage(void*, int level, const char* format, va_list args) {
    // The library's level numbers grow with verbosity, so this drops information and debug lines.
    if (level > SRD_LOG_WARN)
        return SRD_OK;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    // The first error of a failed call names its cause; later lines repeat it.
    if (g_lastMessage.empty() || level == SRD_LOG_ERR)
        g_lastMessage = text;
    return SRD_OK;
}

// Returns 1 so that callers can end with "return Fail(...)". The library's message wins over the
// fallback, which is used only when nothing was logged. The message is cleared after it is copied,
// so it cannot turn up as the reason for a later failure.
int Fail(char* error, std::size_t errorSize, const std::string& fallback) {
    const std::string& text = g_lastMessage.empty() ? fallback : g_lastMessage;
    if (error && errorSize > 0)
        std::snprintf(error, errorSize, "%s", text.c_str());
    g_lastMessage.clear();
    return 1;
}

// The library (0.5.3 with Python 3.11) gives up a reference to Python's True
// and False more often than it takes one, a few for each decoder's wait; a
// long decode, or many sweeps in one run, would drive their counts to zero
// and Python aborts ("deallocating True or False"). They live as long as
// the interpreter, so references added here cost nothing.
void KeepBooleansAlive() {
    // About 1.1e12 spare references. The shift is done in Py_ssize_t because it would overflow an
    // int.
    constexpr Py_ssize_t kSpare = Py_ssize_t{1} << 40;
    // Reference counts may only be changed while holding the interpreter lock, and the interpreter
    // must exist, so this runs after srd_init.
    const PyGILState_STATE state = PyGILState_Ensure();
    for (PyObject* boolean : {Py_True, Py_False})
        Py_SET_REFCNT(boolean, Py_REFCNT(boolean) + kSpare);
    PyGILState_Release(state);
}

bool Initialise(char* error, std::size_t errorSize) {
    if (g_initialised)
        return true;
    // The callback goes in before srd_init, so that what the library says about a failed start
    // reaches the caller.
    srd_log_callback_set(KeepMessage, nullptr);
    srd_log_loglevel_set(SRD_LOG_WARN);
    const int status = srd_init(nullptr);
    if (status != SRD_OK) {
        Fail(error, errorSize,
             std::string("the decoder library did not start: ") + srd_strerror(status));
        return false;
    }
    KeepBooleansAlive();
    g_initialised = true;
    return true;
}

// Returns a decoder the library owns, or null. An already loaded one is reused; otherwise the
// module of that name is loaded and the id looked up again, which can still find nothing.
srd_decoder* LoadDecoder(const char* id) {
    if (srd_decoder* loaded = srd_decoder_get_by_id(id))
        return loaded;
    if (srd_decoder_load(id) != SRD_OK)
        return nullptr;
    return srd_decoder_get_by_id(id);
}

// Text form of an option's default or allowed value. A string comes out without the quotes
// g_variant_print would add, and an integer or double without a type prefix. Other types fall
// through to GLib's own notation.
std::string VariantText(GVariant* value) {
    if (!value)
        return {};
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        return g_variant_get_string(value, nullptr);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64))
        return std::to_string(g_variant_get_int64(value));
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", g_variant_get_double(value));
        return text;
    }
    // g_variant_print allocates its result, so it is copied and then released with g_free.
    gchar* printed = g_variant_print(value, FALSE);
    std::string text = printed;
    g_free(printed);
    return text;
}

// OptionValue switches on these letters and the program sees them as the option's type, so a new
// letter needs a case there and a note in the interface header.
char VariantType(GVariant* value) {
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_INT64))
        return 'i';
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE))
        return 'd';
    return 's';
}

// The option's value as its default's type; null with a message when it does
// not read as that type.
GVariant* OptionValue(const srd_decoder_option& option, const char* text, std::string& why) {
    // The values returned below are new GVariants with a floating reference: the caller must sink
    // it, whether it keeps the value or drops it.
    char* end = nullptr;
    switch (VariantType(option.def)) {
    case 'i': {
        // Base 0 lets the prefix choose the base: "0x10" reads as 16 and "010" as 8.
        const long long number = std::strtoll(text, &end, 0);
        // The whole text must be used up. An empty text leaves end at its start, and "96k" leaves
        // it at the "k"; both are refused.
        if (end == text || *end != '\0') {
            why =
                std::string("Option '") + option.id + "' needs a whole number, not '" + text + "'.";
            return nullptr;
        }
        return g_variant_new_int64(number);
    }
    case 'd': {
        const double number = std::strtod(text, &end);
        if (end == text || *end != '\0') {
            why = std::string("Option '") + option.id + "' needs a number, not '" + text + "'.";
            return nullptr;
        }
        return g_variant_new_double(number);
    }
    default:
        return g_variant_new_string(text);
    }
}

// The match is exact, including case. The result points into the decoder's own list and is not to
// be freed.
const srd_decoder_option* FindOption(const srd_decoder* decoder, const char* key) {
    for (const GSList* item = decoder->options; item; item = item->next) {
        const auto* option = static_cast<const srd_decoder_option*>(item->data);
        if (std::strcmp(option->id, key) == 0)
            return option;
    }
    return nullptr;
}

bool AllowedValue(const srd_decoder_option& option, GVariant* value) {
    // No list means the option takes any value of its type.
    if (!option.values)
        return true;
    for (const GSList* v = option.values; v; v = v->next)
        if (g_variant_equal(static_cast<GVariant*>(v->data), value))
            return true;
    return false;
}

std::string AllowedValues(const srd_decoder_option& option) {
    std::string list;
    for (const GSList* v = option.values; v; v = v->next)
        list += (list.empty() ? "" : ", ") + VariantText(static_cast<GVariant*>(v->data));
    return list;
}

// State of one decoder stack between calls. Its address is the context of the library's annotation
// callback, so it must not move or go away before the library's session does.
struct Session {
    srd_session* library = nullptr;
    ZtDecodeAnnotationSink sink = nullptr;
    void* context = nullptr;
    uint64_t next = 0;    // the sample after the last one sent
    uint8_t last = 0;     // the last sample sent
    bool started = false; // anything sent yet
};

// A class's names: each item of the library's list is a null-terminated
// array {name, description}, not a list (as its header comment says).
const char* const* ClassNames(const srd_decoder* decoder, int annotationClass) {
    // Gives null for an index past the end of the list, so both callers test the array before
    // reading a name from it.
    return static_cast<const char* const*>(
        g_slist_nth_data(decoder->annotations, static_cast<guint>(annotationClass)));
}

// The description of the row that holds an annotation class; where no row
// does, the class's own description.
const char* RowOf(const srd_decoder* decoder, int annotationClass) {
    for (const GSList* item = decoder->annotation_rows; item; item = item->next) {
        const auto* row = static_cast<const srd_decoder_annotation_row*>(item->data);
        for (const GSList* member = row->ann_classes; member; member = member->next)
            if (GPOINTER_TO_INT(member->data) == annotationClass)
                return row->desc;
    }
    const char* const* names = ClassNames(decoder, annotationClass);
    // Falls back to an empty string, never null, because the program builds a std::string from the
    // pointer.
    return names && names[0] && names[1] ? names[1] : "";
}

const char* ClassName(const srd_decoder* decoder, int annotationClass) {
    const char* const* names = ClassNames(decoder, annotationClass);
    return names && names[0] ? names[0] : "";
}

void PassAnnotation(srd_proto_data* data, void* context) {
    const auto* session = static_cast<const Session*>(context);
    const auto* annotation = static_cast<const srd_proto_data_annotation*>(data->data);
    // An annotation without text is dropped here, so the first text can be read below without
    // another check.
    if (!annotation || !annotation->ann_text || !annotation->ann_text[0])
        return;
    // The decoder instance that produced the annotation, which in a stack need not be the first.
    const srd_decoder* decoder = data->pdo->di->decoder;
    const char* shortest = annotation->ann_text[0];
    // The texts are taken to run from longest to shortest: for "Start bit", "Start", "S" the loop
    // ends on "S". With a single text, both fields point to it.
    for (char** text = annotation->ann_text; *text; ++text)
        shortest = *text;
    const ZtDecodeAnnotation passed{data->start_sample,
                                    data->end_sample,
                                    decoder->id,
                                    RowOf(decoder, annotation->ann_class),
                                    annotation->ann_text[0],
                                    shortest,
                                    ClassName(decoder, annotation->ann_class)};
    session->sink(&passed, session->context);
}

// The first channel a decoder reads: its first required one, else its first
// optional one (a UART's RX).
const srd_channel* FirstChannel(const srd_decoder* decoder) {
    // Null when the decoder has neither kind of channel; NewStage then refuses it as a first
    // stage.
    if (decoder->channels)
        return static_cast<const srd_channel*>(decoder->channels->data);
    if (decoder->opt_channels)
        return static_cast<const srd_channel*>(decoder->opt_channels->data);
    return nullptr;
}

// Creates one decoder instance with its options, and for the first stage connects the logic
// channel. On failure it returns null, with the reason in why or already logged in g_lastMessage.
// why must be empty on entry, as the option loop reads it as its error flag.
srd_decoder_inst* NewStage(srd_session* session, const ZtDecodeStage& stage, bool first,
                           std::string& why) {
    srd_decoder* decoder = LoadDecoder(stage.decoder);
    if (!decoder) {
        // why is left empty if the library gave a reason, since a filled why would replace that
        // message.
        if (g_lastMessage.empty())
            why = std::string("Protocol decoder '") + stage.decoder + "' not found.";
        return nullptr;
    }
    // The table owns its contents: it frees keys with g_free and drops a reference on values. Keys
    // therefore go in as g_strdup copies and values with their floating reference sunk.
    GHashTable* options = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                                reinterpret_cast<GDestroyNotify>(g_variant_unref));
    for (std::size_t k = 0; k < stage.optionCount; ++k) {
        const ZtDecodeOption& given = stage.options[k];
        const srd_decoder_option* option = FindOption(decoder, given.key);
        // The library would take an unknown key or value without a word.
        if (!option)
            why = std::string("Protocol decoder '") + stage.decoder + "' has no option '" +
                  given.key + "'.";
        // option is null only when why has just been filled, so the test on why also guards the
        // dereference.
        GVariant* value = why.empty() ? OptionValue(*option, given.value, why) : nullptr;
        if (value && !AllowedValue(*option, value)) {
            why = std::string("Option '") + given.key + "' of '" + stage.decoder +
                  "' takes one of: " + AllowedValues(*option) + ".";
            // The value is still floating here, so it is sunk first and then released.
            g_variant_unref(g_variant_ref_sink(value));
            value = nullptr;
        }
        if (!value) {
            g_hash_table_destroy(options);
            return nullptr;
        }
        // A key given twice replaces the earlier value, so the last one counts.
        g_hash_table_insert(options, g_strdup(given.key), g_variant_ref_sink(value));
    }
    srd_decoder_inst* instance = srd_inst_new(session, stage.decoder, options);
    // Released before the instance is checked, so the failure path does not leak the table.
    g_hash_table_destroy(options);
    if (!instance)
        return nullptr;
    // Only the first stage reads samples; later ones are fed by the decoder below. If this block
    // fails, the instance stays with the library's session and goes when the caller destroys that.
    if (first) {
        const srd_channel* channel = FirstChannel(decoder);
        if (!channel) {
            why = std::string("Protocol decoder '") + stage.decoder + "' reads no logic channel.";
            return nullptr;
        }
        GHashTable* channels = g_hash_table_new_full(
            g_str_hash, g_str_equal, g_free, reinterpret_cast<GDestroyNotify>(g_variant_unref));
        // Maps the channel's id to number 0, which is bit 0 of each sample byte.
        g_hash_table_insert(channels, g_strdup(channel->id),
                            g_variant_ref_sink(g_variant_new_int32(0)));
        const int status = srd_inst_channel_set_all(instance, channels);
        g_hash_table_destroy(channels);
        if (status != SRD_OK)
            return nullptr;
    }
    return instance;
}

// The end is exclusive. One sample is one byte, so count serves as both the buffer length and the
// number of samples, and the unit size is 1.
int SendRun(Session& session, uint64_t start, const uint8_t* samples, uint64_t count) {
    return srd_session_send(session.library, start, start + count, samples, count, 1);
}

// Fills a gap with the last level, in pieces, so the decoders see time pass.
int FillGap(Session& session, uint64_t until) {
    // The caller makes sure until is not below next, or the unsigned difference would wrap. For
    // next 100 and until 200000, the gap of 199900 goes out as three pieces of 65536 and one of
    // 3292, from a single buffer.
    std::vector<uint8_t> level(std::min<uint64_t>(until - session.next, 1 << 16), session.last);
    while (session.next < until) {
        const uint64_t count = std::min<uint64_t>(until - session.next, level.size());
        const int status = SendRun(session, session.next, level.data(), count);
        if (status != SRD_OK)
            return status;
        // Advanced after each piece that succeeds, so after a failure next still says how far the
        // decoders have got.
        session.next += count;
    }
    return SRD_OK;
}

} // namespace

extern "C" {

// Program and plugin each compile the number in, so a change to the structs or signatures must
// raise it for the program to refuse a plugin that no longer fits.
int zt_decode_api_version(void) {
    return ZT_DECODE_API_VERSION;
}

int zt_decode_list(ZtDecoderInfoSink sink, void* context, char* error, size_t errorSize) {
    if (!Initialise(error, errorSize))
        return 1;
    srd_decoder_load_all();
    g_lastMessage.clear(); // one broken decoder does not hide the others
    for (const GSList* item = srd_decoder_list(); item; item = item->next) {
        const auto* decoder = static_cast<const srd_decoder*>(item->data);
        // The interface wants plain arrays, so the library's linked lists are gathered into
        // vectors of pointers. The strings themselves stay with the library.
        std::vector<const char*> inputs, outputs;
        for (const GSList* in = decoder->inputs; in; in = in->next)
            inputs.push_back(static_cast<const char*>(in->data));
        for (const GSList* out = decoder->outputs; out; out = out->next)
            outputs.push_back(static_cast<const char*>(out->data));
        // The options take two passes. This one makes the texts, the next takes their c_str(). In
        // a single pass, a growing vector could move short strings and leave earlier pointers
        // dangling.
        std::vector<std::string> defaults;
        std::vector<std::vector<std::string>> valueTexts;
        for (const GSList* o = decoder->options; o; o = o->next) {
            const auto* option = static_cast<const srd_decoder_option*>(o->data);
            defaults.push_back(VariantText(option->def));
            valueTexts.emplace_back();
            for (const GSList* v = option->values; v; v = v->next)
                valueTexts.back().push_back(VariantText(static_cast<GVariant*>(v->data)));
        }
        // One entry per option, in the same order as valueTexts and defaults, so k indexes the
        // three alike.
        std::vector<std::vector<const char*>> values(valueTexts.size());
        std::vector<ZtDecoderOptionInfo> options;
        std::size_t k = 0;
        for (const GSList* o = decoder->options; o; o = o->next, ++k) {
            const auto* option = static_cast<const srd_decoder_option*>(o->data);
            for (const std::string& text : valueTexts[k])
                values[k].push_back(text.c_str());
            options.push_back({option->id, option->desc, defaults[k].c_str(),
                               VariantType(option->def), values[k].data(), values[k].size()});
        }
        const ZtDecoderInfo info{decoder->id,
                                 decoder->name,
                                 decoder->longname,
                                 decoder->desc,
                                 g_slist_length(decoder->channels),
                                 g_slist_length(decoder->opt_channels),
                                 inputs.data(),
                                 inputs.size(),
                                 outputs.data(),
                                 outputs.size(),
                                 options.data(),
                                 options.size()};
        // info points into vectors that end with this iteration, so the sink has to copy what it
        // keeps.
        sink(&info, context);
    }
    return 0;
}

// Builds the stack from the bottom up, then starts it. The handle is set to null first and filled
// only on success; the program's destructor relies on that to tell a session that never opened.
int zt_decode_session_new(const ZtDecodeStage* stages, size_t stageCount, uint64_t sampleRate,
                          ZtDecodeAnnotationSink sink, void* context, void** out, char* error,
                          size_t errorSize) {
    *out = nullptr;
    if (!Initialise(error, errorSize))
        return 1;
    // Drops a warning left over from starting the library, so it is not reported as the cause of a
    // later failure.
    g_lastMessage.clear();
    if (stageCount == 0)
        return Fail(error, errorSize, "No protocol decoder named.");
    auto* session = new Session{};
    session->sink = sink;
    session->context = context;
    std::string why;
    bool ok = srd_session_new(&session->library) == SRD_OK;
    srd_decoder_inst* previous = nullptr;
    // Stops at the first stage that fails, which keeps why about that stage. Every later stage is
    // stacked on the one created just before it.
    for (std::size_t k = 0; ok && k < stageCount; ++k) {
        srd_decoder_inst* instance = NewStage(session->library, stages[k], k == 0, why);
        ok = instance &&
             (!previous || srd_inst_stack(session->library, previous, instance) == SRD_OK);
        previous = instance;
    }
    // The sample rate and the annotation callback must be in place before srd_session_start, so
    // the decoders know the rate and no annotation is missed. The short-circuit skips these steps
    // once something has failed.
    ok = ok &&
         srd_session_metadata_set(session->library, SRD_CONF_SAMPLERATE,
                                  g_variant_new_uint64(sampleRate)) == SRD_OK &&
         srd_pd_output_callback_add(session->library, SRD_OUTPUT_ANN, PassAnnotation, session) ==
             SRD_OK &&
         srd_session_start(session->library) == SRD_OK;
    if (!ok) {
        // A message written here is more exact than what the library logged, so it takes its
        // place.
        if (!why.empty())
            g_lastMessage = why;
        // Also right when srd_session_new itself failed, as the free function skips a null library
        // session.
        zt_decode_session_free(session);
        return Fail(error, errorSize, "The decoders could not be set up.");
    }
    *out = session;
    return 0;
}

int zt_decode_session_send(void* handle, uint64_t start, const uint8_t* samples, uint64_t count,
                           char* error, size_t errorSize) {
    auto& session = *static_cast<Session*>(handle);
    g_lastMessage.clear();
    // Nothing to do and no state changes. It also keeps samples[count - 1] below within the
    // buffer.
    if (count == 0)
        return 0;
    // Overlapping samples are refused; a start equal to next simply continues the channel.
    if (start < session.next)
        return Fail(error, errorSize, "Samples sent out of order.");
    int status = SRD_OK;
    // Before the first samples there is no level to hold, so a first start above 0 is not filled.
    // Later, with next at 1000 and a start of 1500, 500 copies of the last sample go first.
    if (session.started && start > session.next)
        status = FillGap(session, start);
    if (status == SRD_OK)
        status = SendRun(session, start, samples, count);
    if (status != SRD_OK)
        return Fail(error, errorSize, srd_strerror(status));
    // Updated only after the samples were accepted; next and last are what the following call uses
    // to check order and fill a gap.
    session.started = true;
    session.next = start + count;
    session.last = samples[count - 1];
    return 0;
}

void zt_decode_session_free(void* handle) {
    auto* session = static_cast<Session*>(handle);
    if (!session)
        return;
    // The library's session goes first, because its callback still holds the pointer deleted
    // below.
    if (session->library)
        srd_session_destroy(session->library);
    delete session;
}

} // extern "C"
