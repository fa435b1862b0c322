/*
 * Writes jobs as a JSON document and reads such a document back. On the way out, JobText builds a
 * job's object key by key, and DocumentText sets those objects between a head and the closing
 * brackets, so texts built earlier can be joined again without their jobs. On the way in,
 * ParseDocument checks format and version before it hands the array's items to ReadJob, which
 * fills the fields through TFields. The keys in JobText and ReadJob must stay the same: a key not
 * found on reading leaves the field as it was and reports nothing.
 */
#include "core/jobs/JobListFile.h"

#include "core/util/Json.h"

#include <cmath>
#include <limits>

namespace joblist {

namespace {

using json::TValue;

// Needs a non-empty `out`, since it looks at the last character to decide on the comma. A string
// value ends with its closing quote, so a '{' there can only be an object just opened, whose first
// key takes no comma.
void Key(std::string& out, std::string_view key)
{
    if (out.back() != '{')
        out += ',';
    json::AppendString(out, key);
    out += ':';
}

void Put(std::string& out, std::string_view key, std::string_view text)
{
    Key(out, key);
    json::AppendString(out, text);
}

// A string literal given as the value would choose this overload, because pointer to bool is a
// standard conversion and wins over the one to string_view. Pass texts as std::string or
// std::string_view.
void Put(std::string& out, std::string_view key, bool value)
{
    Key(out, key);
    out += value ? "true" : "false";
}

void PutInt(std::string& out, std::string_view key, std::int64_t value)
{
    Key(out, key);
    json::AppendInt(out, value);
}

// JSON has no text for these; they are written as strings that read back as the same value.
void PutDouble(std::string& out, std::string_view key, double value)
{
    Key(out, key);
    if (std::isnan(value))
        out += "\"nan\"";
    else if (std::isinf(value))
        out += value > 0 ? "\"inf\"" : "\"-inf\"";
    else
        json::AppendDouble(out, value);
}

// Reads the members of one object into fields, each through its own reader; the first failure wins.
class TFields
{
public:
    // Keeps references to the object and to the reason, so both must outlive the reader.
    TFields(const TValue& object, std::string where, std::string& reason)
        : object_(object)
        , where_(std::move(where))
        , reason_(reason)
    {
    }

    bool Ok() const { return ok_; }

    // Like the other readers, leaves the field untouched when the key is absent, which is how
    // defaults survive.
    void Text(std::string_view key, std::string& field)
    {
        if (const TValue* v = Get(key)) {
            if (v->kind == TValue::Kind::String)
                field = v->text;
            else
                Wrong(key, "a string");
        }
    }

    void Flag(std::string_view key, bool& field)
    {
        if (const TValue* v = Get(key)) {
            if (v->kind == TValue::Kind::Bool)
                field = v->boolean;
            else
                Wrong(key, "true or false");
        }
    }

    // The range is checked before the cast, so a value too big for its field is refused instead of
    // wrapping: 32768 for the 16-bit "percent" is an error, not -32768.
    template <typename Int>
    void Whole(std::string_view key, Int& field)
    {
        if (const TValue* v = Get(key)) {
            const auto value = v->AsInt();
            if (value && *value >= std::numeric_limits<Int>::min() && *value <= std::numeric_limits<Int>::max())
                field = static_cast<Int>(*value);
            else
                Wrong(key,
                    "a whole number from " + std::to_string(std::numeric_limits<Int>::min()) + " to "
                        + std::to_string(std::numeric_limits<Int>::max()));
        }
    }

    template <typename Number>
    void Real(std::string_view key, Number& field)
    {
        if (const TValue* v = Get(key)) {
            std::optional<double> value = v->AsDouble();
            // These are the strings PutDouble writes for values that JSON numbers cannot express.
            if (v->kind == TValue::Kind::String) {
                if (v->text == "nan")
                    value = std::numeric_limits<double>::quiet_NaN();
                else if (v->text == "inf")
                    value = std::numeric_limits<double>::infinity();
                else if (v->text == "-inf")
                    value = -std::numeric_limits<double>::infinity();
            }
            if (value)
                field = static_cast<Number>(*value);
            else
                Wrong(key, "a number");
        }
    }

private:
    // Finds nothing once a reader has failed, so the remaining calls do nothing and the first
    // reason is not overwritten.
    const TValue* Get(std::string_view key) const { return ok_ ? object_.Find(key) : nullptr; }
    void Wrong(std::string_view key, const std::string& what)
    {
        reason_ = where_ + ": \"" + std::string(key) + "\" is not " + what;
        ok_ = false;
    }

    const TValue& object_;
    std::string where_;
    std::string& reason_;
    bool ok_ = true;
};

// Expects a fresh `job`, as absent keys keep what it holds. On false it may be partly filled and
// must be dropped. Index 0 is reported as "job 1".
bool ReadJob(const TValue& value, std::size_t index, TKeptJob& job, std::string& reason)
{
    const std::string where = "job " + std::to_string(index + 1);
    if (value.kind != TValue::Kind::Object) {
        reason = where + " is not an object";
        return false;
    }
    TWgetStartupInfo& r = job.record;
    TFields f(value, where, reason);
    f.Text("URL", r.URL);
    f.Whole("Tries", r.Tries);
    f.Flag("Overwrite", r.Overwrite);
    f.Flag("UseCache", r.UseCache);
    f.Flag("Recurse", r.Recurse);
    f.Whole("Level", r.Level);
    f.Flag("NoDirectories", r.NoDirectories);
    f.Flag("FollowFTP", r.FollowFTP);
    f.Text("Accept", r.Accept);
    f.Text("Reject", r.Reject);
    f.Text("TargetDir", r.TargetDir);
    f.Whole("CutDirs", r.CutDirs);
    f.Flag("NoHostDirectory", r.NoHostDirectory);
    f.Real("StartTime", r.StartTime);
    f.Text("caption", job.caption);
    f.Text("status", job.status);
    f.Text("statusTip", job.statusTip);
    f.Text("time", job.time);
    f.Flag("continues", job.continues);
    // Stops here because the second reader below starts with its own clean state and could replace
    // the reason already given.
    if (!f.Ok())
        return false;
    // JobText leaves "lastRun" out for a job without progress; absent and null both leave
    // `progress` empty.
    const TValue* last = value.Find("lastRun");
    if (last == nullptr || last->kind == TValue::Kind::Null)
        return true;
    if (last->kind != TValue::Kind::Object) {
        reason = where + ": \"lastRun\" is not an object";
        return false;
    }
    // Made with the defaults of TKeptProgress, so a missing "size" reads as -1.
    TKeptProgress& p = job.progress.emplace();
    TFields g(*last, where + ", last run", reason);
    g.Whole("size", p.size);
    g.Whole("received", p.received);
    g.Real("speed", p.speed);
    g.Whole("secondsLeft", p.secondsLeft);
    g.Whole("percent", p.percent);
    g.Whole("filesSaved", p.filesSaved);
    g.Text("error", p.error);
    g.Text("savedFile", p.savedFile);
    g.Text("firstSaved", p.firstSaved);
    g.Flag("partial", p.partial);
    // A partial file is one Wget named, so a list written before the name was kept still tells it.
    p.named = p.partial;
    g.Flag("named", p.named);
    return g.Ok();
}

// Leaves the object and its "jobs" array open; DocumentText closes both.
std::string Head()
{
    std::string out = "{";
    Put(out, "format", kFormat);
    PutInt(out, "version", kVersion);
    Key(out, "jobs");
    return out + "[\n";
}

} // namespace

std::string JobText(const TKeptJob& job)
{
    const TWgetStartupInfo& r = job.record;
    std::string out = "{";
    out.reserve(256 + r.URL.size());
    Put(out, "URL", r.URL);
    PutInt(out, "Tries", r.Tries);
    Put(out, "Overwrite", r.Overwrite);
    Put(out, "UseCache", r.UseCache);
    Put(out, "Recurse", r.Recurse);
    PutInt(out, "Level", r.Level);
    Put(out, "NoDirectories", r.NoDirectories);
    Put(out, "FollowFTP", r.FollowFTP);
    Put(out, "Accept", r.Accept);
    Put(out, "Reject", r.Reject);
    Put(out, "TargetDir", r.TargetDir);
    PutInt(out, "CutDirs", r.CutDirs);
    Put(out, "NoHostDirectory", r.NoHostDirectory);
    PutDouble(out, "StartTime", r.StartTime);
    Put(out, "caption", job.caption);
    Put(out, "status", job.status);
    Put(out, "statusTip", job.statusTip);
    Put(out, "time", job.time);
    Put(out, "continues", job.continues);
    if (const auto& p = job.progress) {
        // The '{' appended next is what tells Key to write no comma before "size".
        Key(out, "lastRun");
        out += '{';
        PutInt(out, "size", p->size);
        PutInt(out, "received", p->received);
        PutDouble(out, "speed", p->speed);
        PutInt(out, "secondsLeft", p->secondsLeft);
        PutInt(out, "percent", p->percent);
        PutInt(out, "filesSaved", p->filesSaved);
        Put(out, "error", p->error);
        Put(out, "savedFile", p->savedFile);
        Put(out, "firstSaved", p->firstSaved);
        Put(out, "partial", p->partial);
        Put(out, "named", p->named);
        out += '}';
    }
    out += '}';
    return out;
}

std::string DocumentText(const std::vector<const std::string*>& jobTexts)
{
    std::string out = Head();
    // The 4 covers the closing "]}\n" with one byte to spare, and the 2 for each text covers
    // ",\n". Two jobs need 2 + 1 + 3 = 6 bytes beyond head and texts, and 4 + 2 * 2 = 8 are
    // reserved.
    std::size_t size = out.size() + 4;
    for (const std::string* text : jobTexts)
        size += text->size() + 2;
    out.reserve(size);
    for (std::size_t i = 0; i < jobTexts.size(); ++i) {
        out += *jobTexts[i];
        out += i + 1 < jobTexts.size() ? ",\n" : "\n";
    }
    out += "]}\n";
    return out;
}

std::string DocumentText(const std::vector<TKeptJob>& jobs)
{
    std::vector<std::string> texts;
    std::vector<const std::string*> pointers;
    // Needed for more than speed: without it a growing vector would move its strings and leave the
    // addresses in `pointers` dangling.
    texts.reserve(jobs.size());
    for (const TKeptJob& job : jobs)
        pointers.push_back(&texts.emplace_back(JobText(job)));
    return DocumentText(pointers);
}

std::optional<std::vector<TKeptJob>> ParseDocument(std::string_view document, std::string& reason)
{
    json::TParseError error;
    const std::optional<TValue> root = json::Parse(document, error);
    if (!root) {
        reason = "not JSON: " + error.reason + " at byte " + std::to_string(error.offset);
        return std::nullopt;
    }
    const TValue* format = root->Find("format");
    if (root->kind != TValue::Kind::Object || format == nullptr || format->kind != TValue::Kind::String
        || format->text != kFormat) {
        reason = "not a job list of this program";
        return std::nullopt;
    }
    const TValue* version = root->Find("version");
    const auto number = version != nullptr ? version->AsInt() : std::nullopt;
    if (!number || *number < 1) {
        reason = "no version it can read";
        return std::nullopt;
    }
    // Checked before "jobs", so that a later document whose list has another shape is still
    // refused for its version.
    if (*number > kVersion) {
        reason = "written by a later version of the program (format version " + std::to_string(*number) + ")";
        return std::nullopt;
    }
    const TValue* jobs = root->Find("jobs");
    if (jobs == nullptr || jobs->kind != TValue::Kind::Array) {
        reason = "no list of jobs";
        return std::nullopt;
    }
    // One unreadable job refuses the whole document; the jobs read before it are not returned.
    std::vector<TKeptJob> result(jobs->items.size());
    for (std::size_t i = 0; i < result.size(); ++i)
        if (!ReadJob(jobs->items[i], i, result[i], reason))
            return std::nullopt;
    return result;
}

} // namespace joblist
