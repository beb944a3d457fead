// The panel tests load the module, which starts the local API and keeps its token and machine id in
// the user data folder: the suite gets a home, a port and a token of its own, so a test run never
// writes into the developer's ~/.sorvan or takes the port a running editor serves on.
#include "SorvanTestEnvironment.h"
#include "SorvanTestNet.h"
#include "SorvanTestTempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
	class FChatHostHome final : public ::testing::Environment
	{
	public:
		void SetUp() override
		{
			Home = std::make_unique<FSorvanScopedTempDir>("chat-host-home");
			ASSERT_TRUE(Home->IsValid());
			Env = std::make_unique<FScopedEnvironment>();
			Env->Set("HOME", Home->Native);
			Env->Set("SORVANIX_PORT", std::to_string(SorvanTestNet::FindFreePort()));
			Env->Set("SORVANIX_SERVER_TOKEN", "chat-host-test-token");
		}

		void TearDown() override
		{
			Env.reset();
			Home.reset();
		}

	private:
		std::unique_ptr<FSorvanScopedTempDir> Home;
		std::unique_ptr<FScopedEnvironment> Env;
	};

	[[maybe_unused]] const ::testing::Environment* const ChatHostHome = ::testing::AddGlobalTestEnvironment(new FChatHostHome);
}
