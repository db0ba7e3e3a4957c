# Thin front over CMake: `make run` and `make test` work from a fresh clone.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
DATA_DIR   := $(BUILD)/share/townscope
SAMPLE     := data/us-places.txt
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# The builds below are make run by CMake: no "Entering directory" line for each.
MAKEFLAGS  += --no-print-directory

PREFIX     ?= /usr/local
DESTDIR    ?=
# What the messages put before apt-get: nothing for root, sudo for a user.
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo "sudo ")

.PHONY: all help run test test-sanitize test-tsan test-scalar test-mutation test-clang tidy test-package install install-strip uninstall package bench bench-compare fuzz data check-deps check-test-deps check-package-deps clean programs

all: $(BUILD)/townscope

help:
	@echo "make              build the three programs, the sample's state files and the tests in $(BUILD)/"
	@echo "make run          build townscope, tws-find and tws-build and start townscope on the sample (ARGS=M: monochrome)"
	@echo "make test         build and run every test (JOBS=N builds and tests N at a time)"
	@echo "make install      install stripped under PREFIX (default /usr/local), below DESTDIR when it is set"
	@echo "make install-strip  the same (the GNU name); make install STRIP=no keeps the symbols"
	@echo "make uninstall    remove what the last make install from $(BUILD)/ installed (into the same DESTDIR)"
	@echo "make package      $(BUILD)/townscope_VERSION_ARCH.deb, built by dpkg-buildpackage from a copy of the checkout"
	@echo "make test-package the package checked by lintian, installed and run; two builds compared"
	@echo "make test-sanitize, test-tsan, test-scalar, test-clang   the suite under sanitizers, without SSE2, under clang"
	@echo "make test-mutation deliberate edits of the rule tables, each of which the tests must catch"
	@echo "make tidy         clang-tidy over the code"
	@echo "make bench        the benchmarks and the peers on national-size data, 1x and 4x (SCALE=16 adds 16x)"
	@echo "make fuzz         each fuzz target for FUZZ_SECONDS (default 60)"
	@echo "make clean        remove the build folders"

check-deps:
	@missing=""; \
	command -v g++ >/dev/null 2>&1 || missing="$$missing g++"; \
	command -v cmake >/dev/null 2>&1 || missing="$$missing cmake"; \
	[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/curses.h ] || missing="$$missing libncurses-dev"; \
	[ -f /usr/include/nlohmann/json.hpp ] || missing="$$missing nlohmann-json3-dev"; \
	[ -f /usr/include/archive.h ] || missing="$$missing libarchive-dev"; \
	[ -f /usr/include/xxhash.h ] || missing="$$missing libxxhash-dev"; \
	if [ -n "$$missing" ]; then \
	  echo "Missing:$$missing"; \
	  echo "Install with: $(SUDO)apt-get install -y g++ cmake make libncurses-dev nlohmann-json3-dev libarchive-dev libxxhash-dev"; \
	  exit 1; \
	fi

# The tests need GoogleTest as well; the programs do not. The rest of what
# the tests use (each test that needs one is skipped without it): tmux for
# the terminal journeys, man-db for the man pages, bash-completion, zsh and
# fish for the completions, xmllint, GDAL and librsvg for the map files,
# strace for the count of threads. debian/control and the README name the
# same (Package.TestToolsNamed checks it).
TEST_PACKAGES := libgtest-dev tmux man-db bash-completion zsh fish libxml2-utils gdal-bin librsvg2-bin strace
check-test-deps: check-deps
	@if [ ! -f /usr/include/gtest/gtest.h ]; then \
	  echo "Missing: libgtest-dev (the tests need GoogleTest)"; \
	  echo "Install with: $(SUDO)apt-get install -y $(TEST_PACKAGES)"; \
	  exit 1; \
	fi

# Configured once; build/Makefile is written only when a configure succeeds,
# so a failed one (a library missing) is run again by the next make.
$(BUILD)/Makefile: | check-deps
	cmake -S . -B $(BUILD)

$(BUILD)/townscope: check-deps $(BUILD)/Makefile FORCE
	cmake --build $(BUILD) -j $(JOBS)

# Only what make run needs: the three programs and the sample's state files.
programs: check-deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target townscope tws-find tws-build sample_data

FORCE:

# The bundled sample is built into state files (by the build, when missing or
# older than the source) under $(DATA_DIR).
data: programs

run: programs
	$(BUILD)/townscope --data $(DATA_DIR) $(ARGS)

test: check-test-deps $(BUILD)/townscope
	@command -v tmux >/dev/null 2>&1 || echo "note: tmux is not installed; the terminal tests will be skipped ($(SUDO)apt-get install -y tmux)"
	@[ -f /usr/share/bash-completion/bash_completion ] || echo "note: bash-completion is not installed; the completion test will be skipped ($(SUDO)apt-get install -y bash-completion)"
	@for sh in zsh fish; do command -v $$sh >/dev/null 2>&1 || echo "note: $$sh is not installed; its completion test will be skipped ($(SUDO)apt-get install -y $$sh)"; done
	@for t in xmllint:libxml2-utils ogrinfo:gdal-bin rsvg-convert:librsvg2-bin; do command -v $${t%%:*} >/dev/null 2>&1 || echo "note: $${t%%:*} is not installed; the map files' tests that use it will be skipped ($(SUDO)apt-get install -y $${t#*:})"; done
	@command -v strace >/dev/null 2>&1 || echo "note: strace is not installed; the test of tws-find -j 1 will be skipped ($(SUDO)apt-get install -y strace)"
	@command -v man >/dev/null 2>&1 || echo "note: man is not installed; the man pages' test will fail ($(SUDO)apt-get install -y man-db)"
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: check-test-deps
	cmake -S . -B $(SAN_BUILD) -DTOWNSCOPE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests of the threads (the parallel search, the finder, the builder, the
# resolver) under ThreadSanitizer.
TSAN_BUILD ?= build-tsan
test-tsan: check-test-deps
	cmake -S . -B $(TSAN_BUILD) -DTOWNSCOPE_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target townscope_tests tws-find tws-build
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -R 'TwsFind|TwsBuild|ParallelSearch|Resolve|ScreenSink'

# The suite with the searches' scalar paths only (no SSE2), so they cannot rot.
SCALAR_BUILD ?= build-scalar
test-scalar: check-test-deps
	cmake -S . -B $(SCALAR_BUILD) -DTOWNSCOPE_SCALAR=ON
	cmake --build $(SCALAR_BUILD) -j $(JOBS)
	cd $(SCALAR_BUILD) && ctest --output-on-failure -j $(JOBS)

# Deliberate edits of the rule tables and guards, each of which the tests
# must catch, on a copy of the sources (tests/mutation/run_mutations.sh).
MUTATION_BUILD ?= build-mutation
test-mutation: check-test-deps
	MUTATION_DIR=$(abspath $(MUTATION_BUILD)) JOBS=$(JOBS) tests/mutation/run_mutations.sh .

# clang++ with warnings as errors, then the suite; g++ with warnings as errors
# too, in the default build and in release builds at -O2 and -O3.
CLANG_BUILD ?= build-clang
WERROR_BUILD ?= build-werror
test-clang: check-test-deps
	@command -v clang++ >/dev/null 2>&1 || { echo "make test-clang needs clang: $(SUDO)apt-get install -y clang"; exit 1; }
	CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DTOWNSCOPE_WERROR=ON
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(WERROR_BUILD) -DTOWNSCOPE_WERROR=ON
	cmake --build $(WERROR_BUILD) -j $(JOBS)
	@# Release builds at -O2 and -O3, the programs and the tests: the
	@# optimiser's warnings (-Wrestrict and the like) show only there. The
	@# suite runs at -O3 too.
	cmake -S . -B $(WERROR_BUILD)-O2 -DTOWNSCOPE_WERROR=ON -DTOWNSCOPE_TESTS=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
	cmake --build $(WERROR_BUILD)-O2 -j $(JOBS)
	cmake -S . -B $(WERROR_BUILD)-O3 -DTOWNSCOPE_WERROR=ON -DTOWNSCOPE_TESTS=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG"
	cmake --build $(WERROR_BUILD)-O3 -j $(JOBS)
	cd $(WERROR_BUILD)-O3 && ctest --output-on-failure -j $(JOBS)
	@# The fuzz targets are built, not run, so that they keep up with the code.
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD)-fuzz -DTOWNSCOPE_FUZZ=ON -DTOWNSCOPE_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(CLANG_BUILD)-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)

# clang-tidy with the project's checks over the code (not the tests).
tidy: $(BUILD)/CMakeCache.txt
	@command -v run-clang-tidy >/dev/null 2>&1 || { echo "make tidy needs clang-tidy: $(SUDO)apt-get install -y clang-tidy"; exit 1; }
	cmake -S . -B $(BUILD) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	run-clang-tidy -p $(BUILD) -quiet '$(CURDIR)/(app|ui|names|records|search|output|platform|common|builder|trees|finder)/' > $(BUILD)/tidy.log 2>&1 || { grep -E 'error:|warning:' $(BUILD)/tidy.log | sort -u; exit 1; }
	@echo "clang-tidy: no finding"

# Installs under PREFIX (default /usr/local), below DESTDIR when it is set,
# the programs stripped; STRIP=no keeps their symbols. What was written is
# recorded in $(BUILD)/installed/, one record for each DESTDIR (made
# absolute; none is a record of its own), so that make uninstall DESTDIR=X
# removes what went into X and nothing of another DESTDIR.
STRIP ?= yes
INSTALLED := $(BUILD)/installed
# The shell words that set destdir to DESTDIR made absolute and record to
# the file that records the installs into it.
INSTALL_RECORD = destdir="$(DESTDIR)"; [ -z "$$destdir" ] || destdir=$$(realpath -m -- "$$destdir"); \
	record="$(INSTALLED)/$$(printf '%s' "$$destdir" | md5sum | cut -c1-16).txt"
install: $(BUILD)/townscope
	@$(INSTALL_RECORD); \
	echo "installing under $${destdir}$(PREFIX)"; \
	DESTDIR="$$destdir" cmake --install $(BUILD) --prefix "$(PREFIX)" $(if $(filter no,$(STRIP)),,--strip) >/dev/null && \
	mkdir -p "$(INSTALLED)" && \
	{ printf '%s\n' "$$destdir"; \
	  while IFS= read -r f || [ -n "$$f" ]; do printf '%s%s\n' "$$destdir" "$$f"; done < $(BUILD)/install_manifest.txt; } > "$$record"

install-strip:
	$(MAKE) install STRIP=yes

# Removes every file the last make install from this build wrote below the
# DESTDIR given (none: the system itself), then the folders of townscope's
# own (share/townscope, share/doc/townscope and the folders in them, the
# deepest first); with no install recorded there it refuses and names the DESTDIRs that
# have one.
uninstall:
	@$(INSTALL_RECORD); \
	if [ ! -f "$$record" ]; then \
	  where=$${destdir:+into DESTDIR=$$destdir}; \
	  echo "make uninstall: nothing was installed from $(BUILD)/ $${where:-without DESTDIR}; nothing removed"; \
	  for r in "$(INSTALLED)"/*.txt; do [ -f "$$r" ] || continue; \
	    d=$$(head -1 "$$r"); where=$${d:+into DESTDIR=$$d}; echo "  installed $${where:-without DESTDIR}"; done; \
	  exit 1; fi; \
	tail -n +2 "$$record" | while IFS= read -r f; do [ -z "$$f" ] || rm -fv -- "$$f"; done; \
	tail -n +2 "$$record" | while IFS= read -r f; do d=$${f%/*}; \
	    while :; do case $$d in \
	      */share/townscope|*/share/doc/townscope) echo "$$d"; break ;; \
	      */share/townscope/*|*/share/doc/townscope/*) echo "$$d"; d=$${d%/*} ;; \
	      *) break ;; esac; done; done | sort -ru | \
	  while IFS= read -r d; do rmdir -v -- "$$d" 2>/dev/null || true; done; \
	rm -f "$$record"

check-package-deps:
	@for t in dpkg-buildpackage dh lintian; do command -v $$t >/dev/null 2>&1 || { \
	  echo "make package needs dpkg-dev, debhelper and lintian: $(SUDO)apt-get install -y dpkg-dev debhelper lintian"; exit 1; }; done

# A Debian package, built by dpkg-buildpackage from a copy of the checkout
# (the tests left out: make test runs them), then copied into $(BUILD)/.
PACKAGE_DIR := $(BUILD)/package
package: check-deps check-package-deps
	rm -rf $(PACKAGE_DIR)
	packaging/copy_checkout.sh . $(PACKAGE_DIR)/townscope
	cd $(PACKAGE_DIR)/townscope && DEB_BUILD_OPTIONS="nocheck parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" \
	  dpkg-buildpackage -us -uc -b > ../build.log 2>&1 || { tail -40 ../build.log; exit 1; }
	cp $(PACKAGE_DIR)/townscope_*.deb $(BUILD)/
	@ls $(BUILD)/townscope_*.deb

# The package built, checked by lintian, unpacked and run; make install too.
# Then two packages built from two fresh clones must be the same bytes.
test-package: package $(BUILD)/townscope
	JOBS=$(JOBS) tests/package/check_package.sh $(BUILD)
	JOBS=$(JOBS) tests/package/check_reproducible.sh

NATIONAL := $(BUILD)/national
# The national-size sets the bench runs over: 1 is the set tws-build makes of
# a generated GNIS text (2.3 million places), 4 and 16 sets that many times
# larger, written straight as state files and kept under $(BUILD)/national-N.
# 16 is asked for by SCALE=16 or BENCH_16X=1 (or BENCH_SIZES="1 4 16"); it
# takes about 21 GB of disk with the peers' copies. BENCH_BUILD_4X=1 also
# times tws-build of a 4x text.
BENCH_SIZES ?= 1 4
BENCH_RUN := $(filter-out 16,$(BENCH_SIZES)) $(if $(filter 16,$(SCALE) $(BENCH_SIZES))$(filter 1,$(BENCH_16X)),16)

$(NATIONAL)/.built: $(SAMPLE) bench/generate_national.cpp | $(BUILD)/townscope
	mkdir -p $(NATIONAL)
	$(BUILD)/bench/tws-generate --gnis $(SAMPLE) $(BUILD)/national.txt
	$(BUILD)/tws-build -o $(NATIONAL) $(BUILD)/national.txt | tail -2
	@touch $@

# The engine's benchmarks, then each search of tws-find against its best
# peer at each size (bench/run.sh, which also makes the sets; bench/table.sh): the table is printed at
# the end and written to $(BUILD)/bench-table.md. A peer not installed leaves
# its rows out with a note. bench-compare: the broader side-by-side of scans
# (grep, ripgrep and FTS5 counting and printing) of bench/compare.sh.
bench: $(BUILD)/townscope data
	@for t in hyperfine rg sqlite3; do command -v $$t >/dev/null 2>&1 || echo "note: $$t is not installed, its rows are left out ($(SUDO)apt-get install -y $$t)"; done
	BENCH_BUILD_4X=$(BENCH_BUILD_4X) bench/run.sh $(BUILD) $(SAMPLE) "$(BENCH_RUN)"

bench-compare: $(BUILD)/townscope data $(NATIONAL)/.built
	bench/compare.sh $(BUILD) $(DATA_DIR)
	RUNS=10 bench/compare.sh $(BUILD) $(NATIONAL)

FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_state_file fuzz_gnis fuzz_keys fuzz_numbers fuzz_group_index fuzz_side_files fuzz_gedcom \
                fuzz_name_index fuzz_outlines fuzz_partial_index fuzz_choices fuzz_atlas

fuzz: check-deps
	@command -v clang++ >/dev/null 2>&1 || { echo "make fuzz needs clang: $(SUDO)apt-get install -y clang"; exit 1; }
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DTOWNSCOPE_FUZZ=ON -DTOWNSCOPE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings/$$t; \
	  echo "== $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=1024 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings/$$t/ $(FUZZ_BUILD)/corpus/$$t fuzz/seeds/$$t || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(SCALAR_BUILD) $(CLANG_BUILD) $(CLANG_BUILD)-fuzz $(WERROR_BUILD) $(WERROR_BUILD)-O2 $(WERROR_BUILD)-O3
