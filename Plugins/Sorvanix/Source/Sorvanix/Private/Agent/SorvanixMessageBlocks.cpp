#include "Agent/SorvanixMessageBlocks.h"

TSharedPtr<FJsonValue> SorvanixMessageBlocks::MakeTextBlock(const FString& Text)
{
	TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
	Block->SetStringField(TEXT("type"), TEXT("text"));
	Block->SetStringField(TEXT("text"), Text);
	return MakeShared<FJsonValueObject>(Block);
}

TSharedPtr<FJsonValue> SorvanixMessageBlocks::MakeImageBlock(const FString& MediaType, const FString& Data)
{
	TSharedPtr<FJsonObject> Source = MakeShared<FJsonObject>();
	Source->SetStringField(TEXT("type"), TEXT("base64"));
	Source->SetStringField(TEXT("media_type"), MediaType);
	Source->SetStringField(TEXT("data"), Data);
	TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
	Block->SetStringField(TEXT("type"), TEXT("image"));
	Block->SetObjectField(TEXT("source"), Source);
	return MakeShared<FJsonValueObject>(Block);
}

TSharedPtr<FJsonValue> SorvanixMessageBlocks::MakeMessage(const FString& Role, TArray<TSharedPtr<FJsonValue>> Blocks)
{
	TSharedPtr<FJsonObject> Message = MakeShared<FJsonObject>();
	Message->SetStringField(TEXT("role"), Role);
	Message->SetArrayField(TEXT("content"), MoveTemp(Blocks));
	return MakeShared<FJsonValueObject>(Message);
}

TSharedPtr<FJsonValue> SorvanixMessageBlocks::MakeTextMessage(const FString& Role, const FString& Text)
{
	TSharedPtr<FJsonObject> Message = MakeShared<FJsonObject>();
	Message->SetStringField(TEXT("role"), Role);
	Message->SetStringField(TEXT("content"), Text);
	return MakeShared<FJsonValueObject>(Message);
}
