# Thin front over CMake: `make run` and `make test` work from a fresh clone.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
DATA_DIR   := $(BUILD)/data
SAMPLE     := data/us-places.txt
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test test-sanitize bench fuzz data check-deps clean

all: $(BUILD)/townscope

check-deps:
	@missing=""; \
	command -v g++ >/dev/null 2>&1 || missing="$$missing g++"; \
	command -v cmake >/dev/null 2>&1 || missing="$$missing cmake"; \
	[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/curses.h ] || missing="$$missing libncurses-dev"; \
	[ -f /usr/include/gtest/gtest.h ] || missing="$$missing libgtest-dev"; \
	if [ -n "$$missing" ]; then \
	  echo "Missing:$$missing"; \
	  echo "Install with: sudo apt-get install -y g++ cmake make libncurses-dev libgtest-dev tmux"; \
	  exit 1; \
	fi

$(BUILD)/CMakeCache.txt: | check-deps
	cmake -S . -B $(BUILD)

$(BUILD)/townscope: check-deps $(BUILD)/CMakeCache.txt FORCE
	cmake --build $(BUILD) -j $(JOBS)

FORCE:

# The bundled sample, built into state files when missing or older than the source.
$(DATA_DIR)/.built: $(SAMPLE) | $(BUILD)/townscope
	$(BUILD)/tws-build -o $(DATA_DIR) $(SAMPLE) > $(BUILD)/data-build.log
	@touch $@

data: $(DATA_DIR)/.built

run: $(BUILD)/townscope $(DATA_DIR)/.built
	$(BUILD)/townscope --data $(DATA_DIR) $(ARGS)

test: $(BUILD)/townscope
	@command -v tmux >/dev/null 2>&1 || echo "note: tmux is not installed; the terminal tests will be skipped (sudo apt-get install -y tmux)"
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: check-deps
	cmake -S . -B $(SAN_BUILD) -DTOWNSCOPE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

NATIONAL := $(BUILD)/national

$(NATIONAL)/.built: $(SAMPLE) | $(BUILD)/townscope
	mkdir -p $(NATIONAL)
	$(BUILD)/bench/tws-generate $(SAMPLE) $(NATIONAL)
	@touch $@

bench: $(BUILD)/townscope $(DATA_DIR)/.built $(NATIONAL)/.built
	@[ -x $(BUILD)/bench/townscope_bench ] || { echo "make bench needs Google Benchmark: sudo apt-get install -y libbenchmark-dev, then make clean"; exit 1; }
	TOWNSCOPE_SAMPLE_DIR=$(DATA_DIR) TOWNSCOPE_NATIONAL_DIR=$(NATIONAL) $(BUILD)/bench/townscope_bench
	bench/compare.sh $(BUILD) $(DATA_DIR)
	bench/compare.sh $(BUILD) $(NATIONAL)

FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_state_file fuzz_gnis fuzz_keys fuzz_numbers

fuzz: check-deps
	@command -v clang++ >/dev/null 2>&1 || { echo "make fuzz needs clang: sudo apt-get install -y clang"; exit 1; }
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DTOWNSCOPE_FUZZ=ON -DTOWNSCOPE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings/$$t; \
	  echo "== $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=1024 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings/$$t/ $(FUZZ_BUILD)/corpus/$$t fuzz/seeds/$$t || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
