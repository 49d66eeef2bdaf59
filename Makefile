# The two commands a newcomer needs, and the longer jobs. Each installs what
# it needs first (scripts/install-deps is a no-op when everything is there).

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: deps package-deps demo serve test package bench fuzz clean

deps:
	./scripts/install-deps

# Only what building the packages needs: no test tools, nothing from npm.
package-deps:
	./scripts/install-deps package

demo: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./build/release/cli/quivo demo $(DEMO_ARGS)

# The learner's app on the sample course, with a learner state and widget
# container of its own under build/serve (SERVE_ARGS adds options), and the
# sample songs' lines spoken by espeak-ng as their audio (build/serve/media).
serve: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./scripts/sample-song-audio ./build/release/cli/quivo data/songs.json build/serve/media
	./build/release/cli/quivo serve --state build/serve/learner-state.json \
	  --container build/serve/container --media build/serve/media $(SERVE_ARGS)

test: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev

# The Debian packages in build/package: liblearningcore1, liblearningcore-dev,
# python3-learningcore and quivo (docs/host-apps.md).
package: package-deps
	cmake --preset package
	cmake --build --preset package -j $(JOBS)
	cd build/package && cpack

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./scripts/run-benchmarks build/release

fuzz: deps
	./scripts/run-fuzzers $(FUZZ_SECONDS)

clean:
	rm -rf build
