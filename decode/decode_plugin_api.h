#pragma once
// The plain C interface between the program and its decoding plugin
// (zt_decode_plugin), which alone links the protocol decoder library and the
// Python it embeds. The program loads the plugin on first use, so a run that
// never decodes pays nothing for either. Every string handed to a callback
// lives only for that call. No call may run at the same time as another.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZT_DECODE_API_VERSION 1

typedef struct ZtDecodeOption {
    const char* key;
    const char* value; // read as the option's type (its default's)
} ZtDecodeOption;

// One decoder of a stack; the first takes the logic channel, each later one
// the output of the one before.
typedef struct ZtDecodeStage {
    const char* decoder;
    const ZtDecodeOption* options;
    size_t optionCount;
} ZtDecodeStage;

typedef struct ZtDecodeAnnotation {
    uint64_t start; // samples from the first one sent
    uint64_t end;
    const char* decoder;  // the decoder's id
    const char* row;      // the annotation row's description (the class's where no row holds it)
    const char* text;     // the longest text
    const char* shortest; // the shortest alternative the decoder offers
    const char* annotationClass; // the class's id, e.g. "rx-data"
} ZtDecodeAnnotation;

typedef void (*ZtDecodeAnnotationSink)(const ZtDecodeAnnotation* annotation, void* context);

typedef struct ZtDecoderOptionInfo {
    const char* id;
    const char* desc;
    const char* defaultValue;  // as text
    char type;                 // 's' text, 'i' integer, 'd' number
    const char* const* values; // the allowed values, as text; none: any
    size_t valueCount;
} ZtDecoderOptionInfo;

typedef struct ZtDecoderInfo {
    const char* id;
    const char* name;
    const char* longname;
    const char* desc;
    size_t channels; // required
    size_t optionalChannels;
    const char* const* inputs;
    size_t inputCount;
    const char* const* outputs;
    size_t outputCount;
    const ZtDecoderOptionInfo* options;
    size_t optionCount;
} ZtDecoderInfo;

typedef void (*ZtDecoderInfoSink)(const ZtDecoderInfo* decoder, void* context);

// Each returns 0 on success, otherwise nonzero with the library's own
// message in error (cut to errorSize).
int zt_decode_api_version(void);
int zt_decode_list(ZtDecoderInfoSink sink, void* context, char* error, size_t errorSize);
int zt_decode_session_new(const ZtDecodeStage* stages, size_t stageCount, uint64_t sampleRate,
                          ZtDecodeAnnotationSink sink, void* context, void** session, char* error,
                          size_t errorSize);
// One logic channel in bit 0 of each byte; start is the first sample's
// number. A later call may start after the previous one's end: the samples
// between are taken as the last one sent.
int zt_decode_session_send(void* session, uint64_t start, const uint8_t* samples, uint64_t count,
                           char* error, size_t errorSize);
// Ends the decoders' work and frees the session.
void zt_decode_session_free(void* session);

#ifdef __cplusplus
}
#endif
