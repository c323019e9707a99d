/*
 * Lays out, byte for byte, what the host passes to the audio processor. That covers the setup
 * record and the per-block ProcessData, with its audio buffers, parameter-change queues, event
 * lists and transport context. Two tagged unions appear: AudioBusBuffers picks 32- or 64-bit
 * channel pointers by symbolicSampleSize, and Event picks its payload by type. Parameter changes
 * arrive as one value queue per parameter, each holding points of sample offset and value.
 * Static_asserts pin sizes and offsets, assuming 8-byte pointers.
 */
#pragma once

// The audio processor, its process records, and the host's parameter-change and event lists.

#include "wrapper/vst3/abi/base.hpp"

namespace vorn::wrapper::vst3::abi
{

// processMode values for ProcessSetup and ProcessData.
inline constexpr int32 kRealtime = 0;
inline constexpr int32 kPrefetch = 1;
inline constexpr int32 kOffline = 2;
// symbolicSampleSize values. kSample32 selects channelBuffers32 in AudioBusBuffers, and kSample64
// selects channelBuffers64.
inline constexpr int32 kSample32 = 0;
inline constexpr int32 kSample64 = 1;
// Return values for getTailSamples; kInfiniteTail is the largest uint32.
inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFF;
// Speaker arrangements are bit masks: stereo sets two bits, mono a single bit, and empty none.
inline constexpr SpeakerArrangement kSpeakerArrEmpty = 0;
inline constexpr SpeakerArrangement kSpeakerArrMono = 0x80000;
inline constexpr SpeakerArrangement kSpeakerArrStereo = 0x3;

// ProcessContext state bits.
inline constexpr uint32 kPlaying = 2;
// Each ...Valid bit marks the matching ProcessContext fields as holding data. For example, a state
// of 2 | 1024 = 1026 means playing with a valid tempo.
inline constexpr uint32 kCycleActive = 4;
inline constexpr uint32 kRecording = 8;
inline constexpr uint32 kProjectTimeMusicValid = 512;
inline constexpr uint32 kTempoValid = 1024;
inline constexpr uint32 kBarPositionValid = 2048;
inline constexpr uint32 kCycleValid = 4096;
inline constexpr uint32 kTimeSigValid = 8192;

// Process-context requirement bits.
inline constexpr uint32 kNeedProjectTimeMusic = 4;
// Returned ORed together by getProcessContextRequirements; for example, kNeedTempo |
// kNeedTransportState = 64 | 1024 = 1088.
inline constexpr uint32 kNeedBarPositionMusic = 8;
inline constexpr uint32 kNeedCycleMusic = 16;
inline constexpr uint32 kNeedTempo = 64;
inline constexpr uint32 kNeedTimeSignature = 128;
inline constexpr uint32 kNeedTransportState = 1024;

// The three int32 fields end at 12, so 4 bytes of padding move the 8-byte sampleRate to 16 and the
// size to 24.
struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8);
static_assert(offsetof(ProcessSetup, sampleRate) == 16);

// numChannels is followed by 4 bytes of padding, so the 64-bit silenceFlags sits at 8 and the
// union of channel-pointer arrays at 16.
struct AudioBusBuffers
{
    int32 numChannels;
    // Holds one bit per channel, so the mask covers at most 64 channels.
    uint64 silenceFlags;
    // Only one member is meaningful, chosen by the block's symbolicSampleSize. Either one points
    // to numChannels channel pointers.
    union
    {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);

// Packs into 4 bytes: two uint8 notes and a 16-bit mask.
struct Chord
{
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};
static_assert(sizeof(Chord) == 4);

struct FrameRate
{
    uint32 framesPerSecond;
    uint32 flags;
};
static_assert(sizeof(FrameRate) == 8);

// state is followed by 4 bytes of padding, so sampleRate is 8-aligned at 8. The 8-byte times and
// tempo run to 80, then the 4-byte fields follow. chord sits at 88, frameRate at 96 and
// samplesToNextClock at 104, padded to 112.
struct ProcessContext
{
    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
static_assert(offsetof(ProcessContext, sampleRate) == 8);
static_assert(offsetof(ProcessContext, projectTimeSamples) == 16);
static_assert(offsetof(ProcessContext, systemTime) == 24);
static_assert(offsetof(ProcessContext, continousTimeSamples) == 32);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 40);
static_assert(offsetof(ProcessContext, barPositionMusic) == 48);
static_assert(offsetof(ProcessContext, cycleStartMusic) == 56);
static_assert(offsetof(ProcessContext, cycleEndMusic) == 64);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
static_assert(offsetof(ProcessContext, timeSigDenominator) == 84);
static_assert(offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(ProcessContext, smpteOffsetSubframes) == 92);
static_assert(offsetof(ProcessContext, frameRate) == 96);
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);

// Values for Event::type; each selects one member of Event's payload union. kLegacyMIDICCOutEvent
// takes the largest uint16.
inline constexpr uint16 kNoteOnEvent = 0;
inline constexpr uint16 kNoteOffEvent = 1;
inline constexpr uint16 kDataEvent = 2;
inline constexpr uint16 kPolyPressureEvent = 3;
inline constexpr uint16 kNoteExpressionValueEvent = 4;
inline constexpr uint16 kNoteExpressionTextEvent = 5;
inline constexpr uint16 kChordEvent = 6;
inline constexpr uint16 kScaleEvent = 7;
inline constexpr uint16 kLegacyMIDICCOutEvent = 65535;
// DataEvent types.
inline constexpr uint32 kMidiSysEx = 0;

// Two int16 fields share the first 4 bytes, so tuning starts at 4 and noteId at 16, 20 bytes in
// all.
struct NoteOnEvent
{
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    int32 noteId;
};
static_assert(sizeof(NoteOnEvent) == 20);
static_assert(offsetof(NoteOnEvent, tuning) == 4 && offsetof(NoteOnEvent, noteId) == 16);

// The field order differs from NoteOnEvent: velocity comes before noteId, and tuning comes last at
// 12.
struct NoteOffEvent
{
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};
static_assert(sizeof(NoteOffEvent) == 16);
static_assert(offsetof(NoteOffEvent, noteId) == 8 && offsetof(NoteOffEvent, tuning) == 12);

// bytes points at size bytes whose meaning type gives, such as kMidiSysEx. The two uint32 fields
// fill 8 bytes, so the pointer needs no padding.
struct DataEvent
{
    uint32 size;
    uint32 type;
    const uint8* bytes;
};
static_assert(sizeof(DataEvent) == 16 && offsetof(DataEvent, bytes) == 8);

struct PolyPressureEvent
{
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};
static_assert(sizeof(PolyPressureEvent) == 12 && offsetof(PolyPressureEvent, noteId) == 8);

// The 8-byte value starts at 8, after two 4-byte ids, for 16 bytes in all.
struct NoteExpressionValueEvent
{
    NoteExpressionTypeID typeId;
    int32 noteId;
    NoteExpressionValue value;
};
static_assert(sizeof(NoteExpressionValueEvent) == 16);
static_assert(offsetof(NoteExpressionValueEvent, value) == 8);

// textLen at 8 is followed by 4 bytes of padding, so text sits at 16. At 24 bytes, this is the
// largest payload in Event's union.
struct NoteExpressionTextEvent
{
    NoteExpressionTypeID typeId;
    int32 noteId;
    uint32 textLen;
    const TChar* text;
};
static_assert(sizeof(NoteExpressionTextEvent) == 24);
static_assert(offsetof(NoteExpressionTextEvent, text) == 16);

struct ChordEvent
{
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};
static_assert(sizeof(ChordEvent) == 16 && offsetof(ChordEvent, text) == 8);

// Three 2-byte fields end at 6, so 2 bytes of padding align text at 8.
struct ScaleEvent
{
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};
static_assert(sizeof(ScaleEvent) == 16 && offsetof(ScaleEvent, text) == 8);

struct LegacyMIDICCOutEvent
{
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};
static_assert(sizeof(LegacyMIDICCOutEvent) == 4);

// The header fields end at 20, with type at 18, and 4 bytes of padding align the payload union at
// 24. Its largest member, NoteExpressionTextEvent at 24 bytes, brings the size to 48. Read the
// union member that type names, for example noteOn when type is kNoteOnEvent.
struct Event
{
    int32 busIndex;
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;
    union
    {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};
static_assert(sizeof(Event) == 48 && alignof(Event) == 8);
static_assert(offsetof(Event, sampleOffset) == 4);
static_assert(offsetof(Event, ppqPosition) == 8);
static_assert(offsetof(Event, flags) == 16);
static_assert(offsetof(Event, type) == 18);
static_assert(offsetof(Event, noteOn) == 24);

// One queue holds the points of a single parameter for the block, each a sample offset and a
// value, read by index from 0 to getPointCount() - 1.
struct IParamValueQueueVtbl
{
    FUnknownVtbl unknown;
    ParamID (*getParameterId)(void* self);
    int32 (*getPointCount)(void* self);
    tresult (*getPoint)(void* self, int32 index, int32* sample_offset, ParamValue* value);
    // index receives the position the new point was stored at.
    tresult (*addPoint)(void* self, int32 sample_offset, ParamValue value, int32* index);
};
static_assert(offsetof(IParamValueQueueVtbl, getParameterId) == 24);
static_assert(offsetof(IParamValueQueueVtbl, getPointCount) == 32);
static_assert(offsetof(IParamValueQueueVtbl, getPoint) == 40);
static_assert(offsetof(IParamValueQueueVtbl, addPoint) == 48);

struct IParamValueQueue
{
    const IParamValueQueueVtbl* vtbl;
};

// Lists one value queue per parameter; getParameterData takes an index below getParameterCount.
struct IParameterChangesVtbl
{
    FUnknownVtbl unknown;
    int32 (*getParameterCount)(void* self);
    IParamValueQueue* (*getParameterData)(void* self, int32 index);
    // Takes the id by pointer and returns its queue, with the queue's position written to index.
    IParamValueQueue* (*addParameterData)(void* self, const ParamID* id, int32* index);
};
static_assert(offsetof(IParameterChangesVtbl, getParameterCount) == 24);
static_assert(offsetof(IParameterChangesVtbl, getParameterData) == 32);
static_assert(offsetof(IParameterChangesVtbl, addParameterData) == 40);

struct IParameterChanges
{
    const IParameterChangesVtbl* vtbl;
};

// getEvent fills the caller's Event for index; addEvent passes one in to be added.
struct IEventListVtbl
{
    FUnknownVtbl unknown;
    int32 (*getEventCount)(void* self);
    tresult (*getEvent)(void* self, int32 index, Event* event);
    tresult (*addEvent)(void* self, Event* event);
};
static_assert(offsetof(IEventListVtbl, getEventCount) == 24);
static_assert(offsetof(IEventListVtbl, getEvent) == 32);
static_assert(offsetof(IEventListVtbl, addEvent) == 40);

struct IEventList
{
    const IEventListVtbl* vtbl;
};

// Five int32 fields end at 20, so 4 bytes of padding align the pointers at 24, each 8 bytes on,
// ending at 80. numInputs and numOutputs count the AudioBusBuffers that inputs and outputs point
// to. numSamples is the block length.
struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
static_assert(offsetof(ProcessData, numSamples) == 8);
static_assert(offsetof(ProcessData, numInputs) == 12);
static_assert(offsetof(ProcessData, numOutputs) == 16);
static_assert(offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessData, outputs) == 32);
static_assert(offsetof(ProcessData, inputParameterChanges) == 40);
static_assert(offsetof(ProcessData, outputParameterChanges) == 48);
static_assert(offsetof(ProcessData, inputEvents) == 56);
static_assert(offsetof(ProcessData, outputEvents) == 64);
static_assert(offsetof(ProcessData, processContext) == 72);

// Starts directly from the 24-byte FUnknownVtbl, and its eight slots run from 24 to 80.
struct IAudioProcessorVtbl
{
    FUnknownVtbl unknown;
    // inputs holds num_ins arrangements and outputs holds num_outs, one per bus.
    tresult (*setBusArrangements)(void* self, SpeakerArrangement* inputs, int32 num_ins,
                                  SpeakerArrangement* outputs, int32 num_outs);
    tresult (*getBusArrangement)(void* self, BusDirection dir, int32 index,
                                 SpeakerArrangement* arr);
    tresult (*canProcessSampleSize)(void* self, int32 symbolic_sample_size);
    uint32 (*getLatencySamples)(void* self);
    tresult (*setupProcessing)(void* self, ProcessSetup* setup);
    tresult (*setProcessing)(void* self, TBool state);
    tresult (*process)(void* self, ProcessData* data);
    // Returns a sample count, or one of kNoTail and kInfiniteTail.
    uint32 (*getTailSamples)(void* self);
};
static_assert(offsetof(IAudioProcessorVtbl, setBusArrangements) == 24);
static_assert(offsetof(IAudioProcessorVtbl, getBusArrangement) == 32);
static_assert(offsetof(IAudioProcessorVtbl, canProcessSampleSize) == 40);
static_assert(offsetof(IAudioProcessorVtbl, getLatencySamples) == 48);
static_assert(offsetof(IAudioProcessorVtbl, setupProcessing) == 56);
static_assert(offsetof(IAudioProcessorVtbl, setProcessing) == 64);
static_assert(offsetof(IAudioProcessorVtbl, process) == 72);
static_assert(offsetof(IAudioProcessorVtbl, getTailSamples) == 80);

struct IAudioProcessor
{
    const IAudioProcessorVtbl* vtbl;
};

// Has a single slot, which returns the kNeed... bits ORed together.
struct IProcessContextRequirementsVtbl
{
    FUnknownVtbl unknown;
    uint32 (*getProcessContextRequirements)(void* self);
};
static_assert(offsetof(IProcessContextRequirementsVtbl, getProcessContextRequirements) == 24);

struct IProcessContextRequirements
{
    const IProcessContextRequirementsVtbl* vtbl;
};

} // namespace vorn::wrapper::vst3::abi
