# Everything a fresh Debian machine needs, from nothing: `make demo`, `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
CODEC_BUILD ?= build-codec
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
# ON makes the tests that read ../shared/corpus fail when it is missing, not skip (CI).
REQUIRE_CORPUS ?= OFF
# The folder of files `make bench` and `make z80-bench` measure: the corpus beside the
# checkout unless given (`make z80-bench CORPUS=path/to/files`); every regular file in it but
# a MANIFEST.tsv or README.md.
CORPUS     ?= ../shared/corpus
BENCH_CONFIGURE = cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DZXSQZ_BUILD_BENCH=ON \
                  -DZXSQZ_CORPUS_DIR=$(abspath $(CORPUS))

# Debian packages the build, the tests, the benchmarks, the fuzzers and the Z80 tools need;
# the emulator tests load tapes in Fuse with the free OpenSE BASIC ROM, and read them with
# tzxlist. help2man writes the man pages from the tools' --help.
PACKAGES := cmake make g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev \
            libbenchmark-dev pasmo z80asm libz80ex-dev \
            fuse-emulator-sdl fuse-emulator-utils opense-basic help2man

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

# Where `make install` puts the tools, man pages, libraries, headers, CMake package and
# depacker sources (cmake --install; DESTDIR=dir stages the tree under dir).
PREFIX     ?= /usr/local

.PHONY: chart all deps configure build install demo codec test test-plain test-asan bench fuzz z80-bench clean

all: build

# Installs only what is missing, so a second run does nothing.
deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DZXSQZ_REQUIRE_CORPUS=$(REQUIRE_CORPUS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds only what is installed, not the tests.
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target zxsqz zxsqz_spectrum zxsqz_cli unzxsqz_cli zxsqz_man
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# Builds the two tools only (zxsqz_cli and unzxsqz_cli are their CMake targets; zxsqz is
# the codec library), packs the bundled sample screen in a scratch copy, so the source tree
# stays clean, and puts it on a tape that shows it on a 48K Spectrum: sample.tap.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target zxsqz_cli unzxsqz_cli
	mkdir -p $(BUILD)/demo
	cp examples/sample.scr $(BUILD)/demo/sample.scr
	./$(BUILD)/zxsqz --tap $(BUILD)/demo/sample.scr
	mv -f $(BUILD)/demo/sample.scr.tap $(BUILD)/demo/sample.tap
	@echo
	@echo "The tape is $(BUILD)/demo/sample.tap. To see the picture in the Fuse emulator:"
	@echo "  fuse-sdl --machine 48 --rom-48 /usr/share/spectrum-roms/opense.rom --tape $(BUILD)/demo/sample.tap"
	@echo "then type LOAD \"\" and press Enter. The picture stays until a key is pressed."

# The codec alone, as a program that only packs or unpacks uses it: no Spectrum library,
# no tools, no assembler. Fails if the configure so much as looked for pasmo; then builds
# the library and examples/pack_buffer, which links nothing else, and runs it.
codec:
	$(MAKE) deps PACKAGES="cmake make g++"
	cmake -S . -B $(CODEC_BUILD) -DCMAKE_BUILD_TYPE=Release -DZXSQZ_BUILD_SPECTRUM=OFF
	@if grep -q '^PASMO_EXECUTABLE' $(CODEC_BUILD)/CMakeCache.txt; then \
	  echo "The codec-only configure looked for pasmo"; exit 1; fi
	cmake --build $(CODEC_BUILD) -j $(JOBS) --target zxsqz pack_buffer
	./$(CODEC_BUILD)/examples/pack_buffer

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# -O1 keeps the sanitized suite quick while assertions stay on.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DZXSQZ_SANITIZE=ON \
	  -DZXSQZ_REQUIRE_CORPUS=$(REQUIRE_CORPUS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test: test-plain
	$(MAKE) test-asan

# Speed of the match searches, side by side in one process; then the greedy and the
# optimal parse (--best), side by side in one process, with the sizes of their streams.
# Generated inputs, then the files of CORPUS.
bench: deps
	$(BENCH_CONFIGURE)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target search_bench parse_bench
	./$(BENCH_BUILD)/bench/search_bench
	./$(BENCH_BUILD)/bench/parse_bench

# Each libFuzzer target for FUZZ_SECONDS seconds, from its seed corpus in fuzz/corpus/.
# Inputs it finds go to $(FUZZ_BUILD)/corpus/<target>, a failing one to
# $(FUZZ_BUILD)/crash-<target>-*; replay one with $(FUZZ_BUILD)/fuzz/<target> FILE.
# The round trip takes data up to the packer's 64 KiB limit from the start, so that copies
# across the 8191-byte window are tried; the other two stop at 4 KiB (the comparison of
# searches is bounded there by the plain search's cost).
FUZZ_TARGETS := decode_fuzz roundtrip_fuzz search_fuzz
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZXSQZ_BUILD_FUZZ=ON -DZXSQZ_SANITIZE=ON -DZXSQZ_BUILD_SPECTRUM=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	set -e; for t in $(FUZZ_TARGETS); do \
	  case $$t in roundtrip_fuzz) len="-max_len=65536 -len_control=0";; *) len=-max_len=4096;; esac; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  $(FUZZ_BUILD)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) $$len -timeout=30 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/crash-$$t- \
	    $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t; \
	done

# Size and T-states per byte of the Z80 depackers over the files of CORPUS, from the
# greedy, --best and --fast-unpack streams, then the screens among them; beside other
# formats' depackers on the same files (../shared/peers/depackers.tsv).
z80-bench: deps
	$(BENCH_CONFIGURE)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target z80_bench
	./$(BENCH_BUILD)/bench/z80_bench

# Redraws docs/depackers.svg from the figures in docs/chart/depackers.dat.
chart:
	$(MAKE) deps PACKAGES=gnuplot-nox
	gnuplot docs/chart/depackers.gp

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(CODEC_BUILD)
