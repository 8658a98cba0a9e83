"""The stand-in backend's world generator: generator.generate_world and schema.write_package."""
