#include "records/side_file_bytes.h"

#include <algorithm>
#include <string_view>

#include "records/little_endian.h"
#include "records/side_file_layout.h"
#include "records/state_file_format.h"
#include "records/state_header.h"

namespace ts {

namespace {

constexpr size_t HeadSize = SideHeadBytes;
constexpr size_t IdsBlockBytes = IdsDirectoryRowBytes;

void PutInt64(std::string& out, uint64_t v) {
    PutLittleEndian(out, v, 8);
}

void PutText(std::string& out, std::string_view text) {
    const size_t n = std::min<size_t>(text.size(), 255);
    out.push_back(static_cast<char>(n));
    out.append(text.data(), n);
}

// The head, then the body, made in the body's own bytes: a side file can be
// as large as its state file, and is held once.
std::string Head(const char magic[8], const std::string& state, const FileStamp& stamp,
                 int64_t first, size_t places, size_t entries, std::string body) {
    std::string out(magic, 8);
    PutInt64(out, state.size());
    PutInt64(out, places);
    PutInt64(out, StampedCheck(BytesCheck(state.data(), static_cast<size_t>(first)), stamp));
    PutInt64(out, entries);
    PutInt64(out, BytesCheck(body.data(), body.size()));
    PutInt64(out, BytesCheck(state.data(), state.size()));
    PutInt64(out, BytesCheck(out.data(), out.size()));
    body.insert(0, out);
    return body;
}

}  // namespace

int64_t PlaceRecordSpans(const std::string& bytes, std::vector<RecordSpan>& spans) {
    const int64_t size = static_cast<int64_t>(bytes.size());
    const StateHeader header = DecodeStateHeader(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                 static_cast<int>(std::min<int64_t>(size, HeaderSize)));
    const int counties = header.HasCounties() ? header.CountyCount : 0;
    int64_t at = std::min<int64_t>(HeaderSize, size);
    for (int i = 0; i < counties && at < size; ++i) {
        const size_t sep = bytes.find(static_cast<char>(RecordSeparator), static_cast<size_t>(at));
        at = sep == std::string::npos ? size : static_cast<int64_t>(sep) + 1;
    }
    const int64_t first = at;
    while (at < size) {
        const size_t sep = bytes.find(static_cast<char>(RecordSeparator), static_cast<size_t>(at));
        if (sep == std::string::npos || static_cast<int64_t>(sep) + PlaceDataBytes >= size)
            break;
        const int64_t end = static_cast<int64_t>(sep) + 1 + PlaceDataBytes;
        spans.push_back({at, static_cast<int>(end - at)});
        at = end;
    }
    return first;
}

std::string FeatureIdsPath(const std::string& stateFilePath) {
    return stateFilePath + ".ids";
}

std::string VariantsPath(const std::string& stateFilePath) {
    return stateFilePath + ".var";
}

std::string FeatureIdsBytes(const std::string& state, const FileStamp& stamp,
                            const std::vector<SideRecord>& records) {
    std::vector<RecordSpan> spans;
    const int64_t first = PlaceRecordSpans(state, spans);
    bool any = false;
    std::string directory, body;
    // The head and directory go in front of the entries in the bytes
    // reserved for the whole file, not in a copy.
    size_t whole = HeadSize + (spans.size() + IdsBlockEntries - 1) / IdsBlockEntries * IdsBlockBytes;
    for (size_t i = 0; i < spans.size(); ++i)
        whole += 18 + (i < records.size() ? std::min<size_t>(records[i].featureId.size(), 255) +
                                                std::min<size_t>(records[i].featureClass.size(), 255)
                                          : 0);
    body.reserve(whole);
    size_t blockStart = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        const SideRecord none;
        const SideRecord& r = i < records.size() ? records[i] : none;
        any = any || !r.featureId.empty() || !r.featureClass.empty();
        if (i % IdsBlockEntries == 0)
            PutInt64(directory, static_cast<uint64_t>(spans[i].offset));
        PutInt64(body, static_cast<uint64_t>(spans[i].offset));
        PutInt64(body, BytesCheck(state.data() + spans[i].offset, spans[i].length));
        PutText(body, r.featureId);
        PutText(body, r.featureClass);
        if ((i + 1) % IdsBlockEntries == 0 || i + 1 == spans.size()) {
            PutInt64(directory, body.size());
            PutInt64(directory, BytesCheck(body.data() + blockStart, body.size() - blockStart));
            blockStart = body.size();
        }
    }
    if (!any)
        return "";
    body.insert(0, Head(IdsMagic, state, stamp, first, spans.size(), spans.size(),
                        std::move(directory)));
    return body;
}

std::string VariantsBytes(const std::string& state, const FileStamp& stamp,
                          const std::vector<SideRecord>& records) {
    std::vector<RecordSpan> spans;
    const int64_t first = PlaceRecordSpans(state, spans);
    std::string body;
    size_t entries = 0;
    for (size_t i = 0; i < spans.size() && i < records.size(); ++i) {
        const uint64_t check = BytesCheck(state.data() + spans[i].offset, spans[i].length);
        for (const std::string& name : records[i].variants) {
            PutInt64(body, static_cast<uint64_t>(spans[i].offset));
            body.push_back(static_cast<char>(spans[i].length));
            PutInt64(body, check);
            PutText(body, std::string_view(name).substr(0, PlaceNameWidth));
            ++entries;
        }
    }
    if (entries == 0)
        return "";
    return Head(VariantsMagic, state, stamp, first, spans.size(), entries, std::move(body));
}

uint64_t StateFileCheck(int stateFd, const uint8_t* header,
                        const std::vector<std::string>& countyTable) {
    // The header and county table's bytes as they stand in the file, checked
    // whole as tws-build checks them.
    std::string bytes(reinterpret_cast<const char*>(header), HeaderSize);
    for (size_t i = 1; i < countyTable.size(); ++i) {
        bytes += countyTable[i];
        bytes += static_cast<char>(RecordSeparator);
    }
    const uint64_t check = BytesCheck(bytes.data(), bytes.size());
    FileStamp stamp;
    StampOf(stateFd, stamp);
    return StampedCheck(check, stamp);
}

bool NamesState(StateNamed& state, int64_t sizeWord, uint64_t stampedWord, uint64_t bytesWord) {
    if (sizeWord != state.size)
        return false;
    if (stampedWord == state.stampedCheck)
        return true;
    if (state.bytesKnown == 0) {
        state.bytesKnown = FileBytesCheck(state.fd, state.size, state.bytesCheck) ? 1 : -1;
        state.bytesRead += state.fd >= 0 ? state.size : 0;
    }
    return state.bytesKnown == 1 && bytesWord == state.bytesCheck;
}

bool OpenPlaceRecords(const std::string& path, PlaceRecordsOf& at) {
    FileSource& f = at.file;
    if (!OpenSource(f, path))
        return false;
    const StateHeader header = ReadStateHeader(f);
    if (header.BytesRead != HeaderSize || !header.HasCounties())
        return false;
    f.blockSize = LargeBlock;
    StartReader(at.reader, f);
    std::vector<std::string> table;
    if (!ReadCountyTable(at.reader, header.CountyCount, table))
        return false;
    at.headCheck = StateFileCheck(f.fd, header.Bytes, table);
    return FileBytesCheck(f.fd, f.length, at.bytesCheck);
}

}  // namespace ts
