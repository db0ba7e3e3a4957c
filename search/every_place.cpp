#include "search/every_place.h"

#include "search/side_files.h"

namespace ts {

namespace {

int16_t Word(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool ForEachPlace(const StateRef& state, const std::string& directory, EngineState& engine,
                  MatchSink& sink) {
    FileSource& f = engine.file;
    const std::string path =
        (directory.empty() ? std::string(".") : directory) + "/" + StateFileName(state);
    auto notFound = [&] { return sink.Missing(state); };
    engine.CountyTable.assign(1, std::string());
    if (!OpenSource(f, path))
        return notFound();
    OpenForScope open{f};
    struct Measured {
        EngineState& e;
        ~Measured() {
            e.bytesRead += e.file.bytesFetched;
            e.file.bytesFetched = 0;
        }
    } measured{engine};

    uint8_t header[HeaderSize] = {};
    const int got = ReadBytes(f, header, HeaderSize);
    const int countyCount = got >= 2 ? CountyCountOf(static_cast<uint16_t>(Word(header))) : 0;
    // No counties, a negative count or fewer names than the count: damaged.
    if (got < 2 || countyCount <= 0)
        return notFound();
    f.blockSize = 256 * 1024;  // the whole file is read
    RecordReader reader;
    StartReader(reader, f);
    if (!ReadCountyTable(reader, countyCount, engine.CountyTable))
        return notFound();
    SideFiles side;
    OpenSideFiles(side, path, f.length, header, engine.CountyTable);
    struct MeasuredSide {
        EngineState& e;
        SideFiles& side;
        ~MeasuredSide() { e.sideBytesRead += side.bytesRead; }
    } measuredSide{engine, side};
    // The facts of the few places a sink keeps are looked up by Keep.
    side.factsWanted = false;
    side.factsOnKeep = true;
    static const std::string noCounty;
    const int counties = static_cast<int>(engine.CountyTable.size());
    MatchRecord m;
    m.Kind = MatchKind::Place;
    m.State = &state;
    Record r;
    while (ReadRecord(reader, r)) {
        const uint8_t* data = r.DataBytes();
        m.Name = std::string_view(reinterpret_cast<const char*>(r.data), r.NameLength());
        m.County = data[0] >= 1 && data[0] < counties ? std::string_view(engine.CountyTable[data[0]])
                                                      : std::string_view(noCounty);
        m.Position = data + 1;
        const RecordSource source{&side, ReaderOffset(reader) - r.length, r.data, r.length};
        m.Source = &source;
        AddSideFacts(side, source.offset, r.data, r.length, m);
        if (!sink.Matched(m))
            return false;
    }
    // Then each place again under each of its variant names.
    return EachVariant(side, state, f.fd, engine.CountyTable, sink,
                       [](const VariantEntry&) { return true; });
}

}  // namespace ts
