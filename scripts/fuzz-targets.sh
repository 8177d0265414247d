# Sourced by the fuzz scripts: the targets, their seed corpora and
# dictionaries, and the seeds made from the URL conformance data.

# Each target and the name of its seed corpus and dictionary under fuzz/.
declare -A fuzz_seeds=(
    [url_parse_fuzzer]=url
    [navigation_fuzzer]=navigation
    [bridge_request_fuzzer]=bridge_request
    [page_args_fuzzer]=page_args
    [backup_name_fuzzer]=backup_name
    [refused_navigation_fuzzer]=refused_navigation
    [utf16_fuzzer]=utf16
)

# Writes into DIR one seed per input of the URL conformance data (the
# parser's and IDNA's test inputs): the copy in tests/data/url, or the folder
# that ORVIX_URL_TESTDATA_DIR names.
# Usage: url_conformance_seeds TOP DIR
url_conformance_seeds() {
    local top=$1 dir=$2
    local data=${ORVIX_URL_TESTDATA_DIR:-$top/tests/data/url}
    if [ ! -f "$data/urltestdata.json" ]; then
        echo "fuzz: no URL conformance data in $data" >&2
        return 1
    fi
    python3 - "$data" "$dir" <<'PY'
import json, os, sys
data, out = sys.argv[1], sys.argv[2]
inputs = set()
for name in ("urltestdata.json", "toascii.json"):
    path = os.path.join(data, name)
    if os.path.exists(path):
        for case in json.load(open(path, encoding="utf-8")):
            if isinstance(case, dict) and isinstance(case.get("input"), str):
                inputs.add(case["input"])
os.makedirs(out, exist_ok=True)
for number, text in enumerate(sorted(inputs)):
    with open(os.path.join(out, "wpt-%05d" % number), "wb") as seed:
        seed.write(text.encode("utf-8", "surrogatepass"))
PY
}

# The seed directories of a target: its committed corpus, and for the
# targets that read URLs the conformance inputs, which url_conformance_seeds
# wrote into SCRATCH/wpt-seeds before.
# Usage: seed_dirs TOP TARGET SCRATCH
seed_dirs() {
    local top=$1 target=$2 scratch=$3
    echo "$top/fuzz/corpus/${fuzz_seeds[$target]}"
    case $target in
        url_parse_fuzzer | navigation_fuzzer) echo "$scratch/wpt-seeds" ;;
    esac
}
