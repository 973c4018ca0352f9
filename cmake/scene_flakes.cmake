# The flakes of the scenes and recipes, SHAPE:SIZE:NAME each: flakeN are
# soft flakes of N pixels, crystalN six-armed crystals. The native build
# makes them with snow-pack into <build>/scenes/images; the page's module
# makes the same files with the same packer when a preset needs them.
set(SNOW_SCENE_FLAKES "soft:8:flake8" "soft:16:flake16" "soft:32:flake32" "crystal:16:crystal16"
  "crystal:24:crystal24")
