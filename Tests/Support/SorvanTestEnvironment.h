#pragma once

// Environment variables set for one test and put back afterwards (header-only).
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

/** Sets or unsets variables while it lives; each variable gets back the value it had before the first change. */
class FScopedEnvironment
{
public:
	FScopedEnvironment() = default;
	FScopedEnvironment(const std::string& Name, const std::optional<std::string>& Value) { Set(Name, Value); }
	FScopedEnvironment(const FScopedEnvironment&) = delete;
	FScopedEnvironment& operator=(const FScopedEnvironment&) = delete;

	~FScopedEnvironment()
	{
		for (const auto& [Name, Old] : Saved)
		{
			Apply(Name, Old);
		}
	}

	/** A value of std::nullopt unsets the variable. */
	void Set(const std::string& Name, const std::optional<std::string>& Value)
	{
		if (!Saved.count(Name))
		{
			const char* Old = std::getenv(Name.c_str());
			Saved[Name] = Old ? std::optional<std::string>(Old) : std::nullopt;
		}
		Apply(Name, Value);
	}

private:
	static void Apply(const std::string& Name, const std::optional<std::string>& Value)
	{
		if (Value.has_value())
		{
			setenv(Name.c_str(), Value->c_str(), 1);
		}
		else
		{
			unsetenv(Name.c_str());
		}
	}

	std::map<std::string, std::optional<std::string>> Saved;
};
