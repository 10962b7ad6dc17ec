/* A minimal LV2 host on lilv that passes the block-length options in the layouts hosts use, which
   no Debian host lets a test choose: jalv and Ardour send an atom:Int of four bytes, Audacity an
   atom:Int of eight, others an atom:Long. It plays a WAV file through the plug-in and writes what
   comes out, lined up with the input (the plug-in's latency dropped), as 32-bit float.

     kx-lv2-options-host [--sub-blocks] URI LAYOUT BLOCKS IN.wav OUT.wav [SYMBOL=VALUE ...]

   --sub-blocks: blocks of unsteady length that are all whole multiples of 128 samples, for a
   plug-in whose glides step per 128-sample sub-block counted from each block's start (the full
   board), so that its sound can equal a render's in blocks of 512 to the sample; without it the
   lengths step by 13.
   LAYOUT: int4, int8, long8 (maxBlockLength in that type and size), nominal (only
   nominalBlockLength, as an atom:Int), none (no block length at all). BLOCKS: how many times the
   file is played, back to back (a long run from a short file). Control ports not named keep their
   defaults. Prints "latency N" and "events N", the number of events the plug-in wrote to its
   output sequences over the whole run. */
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { BLOCK = 512, SUB_BLOCK = 128, MAX_URIS = 1024, ATOM_CAPACITY = 1 << 16, MAX_PORTS = 64 };

static char* uris[MAX_URIS];
static uint32_t uriCount;

static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    (void) handle;
    for (uint32_t i = 0; i < uriCount; ++i)
        if (strcmp (uris[i], uri) == 0)
            return i + 1;
    if (uriCount == MAX_URIS)
        return 0;
    uris[uriCount] = strdup (uri);
    return ++uriCount;
}

static const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    (void) handle;
    return urid >= 1 && urid <= uriCount ? uris[urid - 1] : NULL;
}

static void fail (const char* what, const char* detail)
{
    fprintf (stderr, "kx-lv2-options-host: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    exit (1);
}

typedef struct
{
    float* audio;                  /* one block of one channel */
    float control;
    LV2_Atom_Sequence* atom;       /* ATOM_CAPACITY bytes */
    int isInput, isAudio, isControl, isAtom, isLatency;
} Port;

int main (int argc, char** argv)
{
    const int subBlocks = argc > 1 && strcmp (argv[1], "--sub-blocks") == 0;
    if (subBlocks)
    {
        --argc;
        ++argv;
    }
    if (argc < 6)
        fail ("usage: kx-lv2-options-host [--sub-blocks] URI LAYOUT BLOCKS IN.wav OUT.wav [SYMBOL=VALUE ...]", NULL);

    const char* layout = argv[2];
    const long repeats = strtol (argv[3], NULL, 10);
    if (repeats < 1)
        fail ("BLOCKS must be 1 or more", argv[3]);

    SF_INFO inInfo = { 0 };
    SNDFILE* in = sf_open (argv[4], SFM_READ, &inInfo);
    if (in == NULL || inInfo.channels != 2)
        fail ("a stereo input file is needed", argv[4]);
    float* input = calloc ((size_t) inInfo.frames * 2, sizeof (float));
    if (sf_readf_float (in, input, inInfo.frames) != inInfo.frames)
        fail ("the input file could not be read", argv[4]);
    sf_close (in);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == NULL)
        fail ("no such plug-in", argv[1]);

    LV2_URID_Map map = { NULL, mapUri };
    LV2_URID_Unmap unmap = { NULL, unmapUri };
    const LV2_URID atomInt = mapUri (NULL, LV2_ATOM__Int), atomLong = mapUri (NULL, LV2_ATOM__Long);
    const LV2_URID maxBlockLength = mapUri (NULL, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominalBlockLength = mapUri (NULL, LV2_BUF_SIZE__nominalBlockLength);

    int32_t block32 = BLOCK;
    int64_t block64 = BLOCK;
    LV2_Options_Option options[2];
    memset (options, 0, sizeof options);
    options[0].context = LV2_OPTIONS_INSTANCE;
    if (strcmp (layout, "int4") == 0)
        options[0] = (LV2_Options_Option) { LV2_OPTIONS_INSTANCE, 0, maxBlockLength, 4, atomInt, &block32 };
    else if (strcmp (layout, "int8") == 0)
        options[0] = (LV2_Options_Option) { LV2_OPTIONS_INSTANCE, 0, maxBlockLength, 8, atomInt, &block64 };
    else if (strcmp (layout, "long8") == 0)
        options[0] = (LV2_Options_Option) { LV2_OPTIONS_INSTANCE, 0, maxBlockLength, 8, atomLong, &block64 };
    else if (strcmp (layout, "nominal") == 0)
        options[0] = (LV2_Options_Option) { LV2_OPTIONS_INSTANCE, 0, nominalBlockLength, 4, atomInt, &block32 };
    else if (strcmp (layout, "none") != 0)
        fail ("unknown layout", layout);

    const LV2_Feature mapFeature = { LV2_URID__map, &map };
    const LV2_Feature unmapFeature = { LV2_URID__unmap, &unmap };
    const LV2_Feature optionsFeature = { LV2_OPTIONS__options, options };
    const LV2_Feature boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, NULL };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, NULL };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, inInfo.samplerate, features);
    if (instance == NULL)
        fail ("the plug-in returned no instance", layout);

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* latencyDesignation = lilv_new_uri (world, LV2_CORE__reportsLatency);

    const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
    if (portCount > MAX_PORTS)
        fail ("too many ports", NULL);
    Port ports[MAX_PORTS];
    memset (ports, 0, sizeof ports);
    float* audioIn[2] = { NULL, NULL };
    float* audioOut[2] = { NULL, NULL };
    int ins = 0, outs = 0;

    for (uint32_t i = 0; i < portCount; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        Port* p = &ports[i];
        p->isInput = lilv_port_is_a (plugin, port, inputClass);
        p->isAudio = lilv_port_is_a (plugin, port, audioClass);
        p->isControl = lilv_port_is_a (plugin, port, controlClass);
        p->isAtom = lilv_port_is_a (plugin, port, atomClass);
        p->isLatency = lilv_port_has_property (plugin, port, latencyDesignation);

        if (p->isAudio)
        {
            p->audio = calloc (BLOCK, sizeof (float));
            if (p->isInput && ins < 2)
                audioIn[ins++] = p->audio;
            else if (! p->isInput && outs < 2)
                audioOut[outs++] = p->audio;
            lilv_instance_connect_port (instance, i, p->audio);
        }
        else if (p->isControl)
        {
            LilvNode* def = NULL;
            lilv_port_get_range (plugin, port, &def, NULL, NULL);
            p->control = def != NULL ? lilv_node_as_float (def) : 0.0f;
            lilv_node_free (def);

            const char* symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            for (int a = 6; a < argc; ++a)
            {
                const char* eq = strchr (argv[a], '=');
                if (eq != NULL && (size_t) (eq - argv[a]) == strlen (symbol) && strncmp (argv[a], symbol, strlen (symbol)) == 0)
                    p->control = strtof (eq + 1, NULL);
            }
            lilv_instance_connect_port (instance, i, &p->control);
        }
        else if (p->isAtom)
        {
            p->atom = calloc (1, ATOM_CAPACITY);
            lilv_instance_connect_port (instance, i, p->atom);
        }
        else
            fail ("a port of a kind this host does not know", lilv_node_as_string (lilv_port_get_symbol (plugin, port)));
    }
    if (ins != 2 || outs != 2)
        fail ("the plug-in is not stereo", NULL);

    const LV2_URID sequenceType = mapUri (NULL, LV2_ATOM__Sequence), chunkType = mapUri (NULL, LV2_ATOM__Chunk);
    const sf_count_t frames = inInfo.frames;
    const sf_count_t total = frames * repeats;
    float* output = calloc ((size_t) frames * 2, sizeof (float));
    long events = 0;
    int latency = -1;

    lilv_instance_activate (instance);

    /* Played until the last input sample has come out: `latency` samples past the input's end. */
    for (sf_count_t done = 0, written = 0; written < total;)
    {
        /* blocks of unsteady length: 512, 499, 486 ... or 512, 384, 256, 128, 512 ... */
        const uint32_t n = (uint32_t) (latency < 0 ? BLOCK
                                       : subBlocks ? BLOCK - ((done / SUB_BLOCK) % 4) * SUB_BLOCK
                                                   : BLOCK - (done % 7) * 13);

        for (uint32_t s = 0; s < n; ++s)
            for (int c = 0; c < 2; ++c)
                audioIn[c][s] = done + s < total ? input[((done + s) % frames) * 2 + c] : 0.0f;

        for (uint32_t i = 0; i < portCount; ++i)
            if (ports[i].isAtom)
            {
                LV2_Atom_Sequence* seq = ports[i].atom;
                seq->body.unit = seq->body.pad = 0;
                if (ports[i].isInput)
                    seq->atom = (LV2_Atom) { sizeof (LV2_Atom_Sequence_Body), sequenceType };
                else
                    seq->atom = (LV2_Atom) { ATOM_CAPACITY - sizeof (LV2_Atom), chunkType };
            }

        lilv_instance_run (instance, n);

        for (uint32_t i = 0; i < portCount; ++i)
        {
            if (ports[i].isAtom && ! ports[i].isInput)
                LV2_ATOM_SEQUENCE_FOREACH (ports[i].atom, ev)
                    ++events;
            if (ports[i].isLatency && latency < 0)
                latency = (int) ports[i].control;
        }
        if (latency < 0)
            latency = 0;

        for (uint32_t s = 0; s < n; ++s)
        {
            const sf_count_t at = done + s - latency;   /* the input sample this output sample is */
            if (at >= 0 && at < total)
            {
                if (at < frames)
                    for (int c = 0; c < 2; ++c)
                        output[at * 2 + c] = audioOut[c][s];
                ++written;
            }
        }
        done += n;
    }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    SF_INFO outInfo = { 0 };
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = 2;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open (argv[5], SFM_WRITE, &outInfo);
    if (out == NULL || sf_writef_float (out, output, frames) != frames)
        fail ("the output file could not be written", argv[5]);
    sf_close (out);

    printf ("latency %d\nevents %ld\n", latency, events);
    return 0;
}
